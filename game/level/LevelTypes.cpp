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
    if (GameManager::Instance) GameManager::Instance->StartGame();
}

void Describe(engine::TypeBuilder<CutSceneTimeline>& b) { b.Field("duration", &CutSceneTimeline::duration); }

void TimedCall::OnEnable() { StartCoroutine(Run()); }

engine::Task TimedCall::Run() {
    co_await engine::WaitForSeconds(delay);
    auto dot = call.find('.');
    std::string type = call.substr(0, dot), op = dot == std::string::npos ? std::string() : call.substr(dot + 1);
    engine::GameObject* go = target.get();
    auto matches = [&](engine::Component& c) { return !c.IsDestroyed() && c.type() && c.type()->name == type; };
    engine::Component* found = nullptr;
    if (go) {
        for (auto& c : go->components())
            if (matches(*c)) {
                found = c.get();
                break;
            }
    } else {
        for (auto* c : engine().FindObjectsOfType<engine::Component>())
            if (matches(*c)) {
                found = c;
                break;
            }
    }
    if (!found) {
        engine::Log::Error("TimedCall on \"" + gameObject().name + "\": " + (go ? "\"" + go->name + "\" has" : "the scene has") +
                           " no " + type);
        co_return;
    }
    engine::Log::Info("TimedCall on \"" + gameObject().name + "\": " + call);
    if (auto problem = engine::CallOperation(*found, op, args)) engine::Log::Error("TimedCall: " + *problem);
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
    engine::RegisterComponent<GameManager>("GameManager");
    engine::RegisterComponent<EnemyManager>("EnemyManager");
    engine::RegisterComponent<PathHolder>("PathHolder");
    engine::RegisterComponent<LevelSceneLoader>("LevelSceneLoader");
    engine::RegisterComponent<CutSceneTimeline>("CutSceneTimeline");
    engine::RegisterComponent<TimedCall>("TimedCall");
}

}  // namespace game
