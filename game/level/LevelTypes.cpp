/*
 * Implements the small scene helpers and registers the level's component types with those they
 * depend on. Each helper starts a coroutine when it starts or is enabled, waits for its delay,
 * then acts once: it loads a scene, starts the game or calls a named operation. TimedCall finds
 * its receiver only after the wait, so objects created in the meantime can be found.
 */
#include "engine/core/Calls.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/Level.h"
#include "game/level/LevelSceneLoader.h"
#include "game/level/PathHolder.h"
#include "kit/Kit.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "monetization/RemoteData.h"

namespace game {

// ---- scene helpers ----

void LevelSceneLoader::Start() { StartCoroutine(LoadLater()); }

engine::Task LevelSceneLoader::LoadLater() {
    // Waits in real time, unlike the game-time waits of the other two helpers.
    if (delay > 0) co_await engine::WaitForSecondsRealtime(delay);
    engine().LoadScene(sceneName, true);
}

void Describe(engine::TypeBuilder<LevelSceneLoader>& b) {
    b.Field("sceneName", &LevelSceneLoader::sceneName, engine::Required);
    b.Field("delay", &LevelSceneLoader::delay);
}

void CutSceneTimeline::OnEnable() { StartCoroutine(Play()); }

engine::Task CutSceneTimeline::Play() {
    co_await engine::WaitForSeconds(duration);
    // Looked up after the wait, since the manager may be absent at that point.
    if (GameManager::Instance) GameManager::Instance->StartGame();
}

void Describe(engine::TypeBuilder<CutSceneTimeline>& b) { b.Field("duration", &CutSceneTimeline::duration); }

void TimedCall::OnEnable() { StartCoroutine(Run()); }

engine::Task TimedCall::Run() {
    co_await engine::WaitForSeconds(delay);
    std::string problem;
    // An unreadable call leaves name empty and the reason in problem. Both searches are then
    // skipped and the error below reports it.
    auto name = engine::ParseCallName(call, true, &problem);
    engine::GameObject* go = target.get();
    engine::Component* found = nullptr;
    if (name && go) {
        found = engine::FindReceiver(*go, *name, &problem);
    } else if (name) {
        // Without a target, takes the first live component whose type name matches exactly. With
        // several in the scene, the order of the search decides which one is called.
        for (auto* c : engine().FindObjectsOfType<engine::Component>())
            if (!c->IsDestroyed() && c->type() && c->type()->name == name->type) {
                found = c;
                break;
            }
        if (!found) problem = "the scene has no " + name->type;
    }
    // Past this point name is certain to be set, because a receiver is only searched for with a
    // parsed name.
    if (!found) {
        engine::Log::Error("TimedCall on \"" + gameObject().name + "\": " + problem);
        co_return;
    }
    const std::string op = name->op;
    engine::Log::Info("TimedCall on \"" + gameObject().name + "\": " + call);
    // CallOperation returns a message on failure, which is logged; there is no second attempt.
    if (auto failed = engine::CallOperation(*found, op, args)) engine::Log::Error("TimedCall: " + *failed);
}

void Describe(engine::TypeBuilder<TimedCall>& b) {
    b.Field("target", &TimedCall::target);
    b.Field("call", &TimedCall::call, engine::Required);
    b.Field("args", &TimedCall::args);
    b.Field("delay", &TimedCall::delay);
}

// ---- registration ----

void RegisterLevelTypes() {
    kit::RegisterKitTypes();
    engine::RegisterRenderTypes();
    RegisterRemoteDataTypes();
    QuillmoorMonetization::AdsManagement::RegisterAdsManagerTypes();
    QuillmoorMonetization::EventsTracking::RegisterEventsTrackerTypes();
    // These strings are type names of the kind a TimedCall uses, as in
    // "EnemyManager.LevelComplete", so a rename has to be carried into such calls too.
    engine::RegisterComponent<GameManager>("GameManager");
    engine::RegisterComponent<EnemyManager>("EnemyManager");
    engine::RegisterComponent<PathHolder>("PathHolder");
    engine::RegisterComponent<LevelSceneLoader>("LevelSceneLoader");
    engine::RegisterComponent<CutSceneTimeline>("CutSceneTimeline");
    engine::RegisterComponent<TimedCall>("TimedCall");
}

}  // namespace game
