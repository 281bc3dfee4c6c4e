#include "engine/core/Log.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/Level.h"
#include "game/level/LevelHooks.h"
#include "game/level/LevelSceneLoader.h"
#include "game/level/PathHolder.h"
#include "game/level/PlaceholderEnemy.h"
#include "kit/CharacterHealth.h"
#include "kit/Kit.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "monetization/RemoteData.h"

namespace game {

// ---- PlaceholderEnemy ----

void PlaceholderEnemy::Awake() {
    if (!forSkin) forSkin = GetComponentInChildren<engine::MeshRenderer>(true);
    if (auto* h = GetComponent<kit::CharacterHealth>()) deathListener_ = h->onDeath.Add([this] { Died(); });
}

void PlaceholderEnemy::OnDestroy() {
    if (auto* h = GetComponent<kit::CharacterHealth>()) h->onDeath.Remove(deathListener_);
}

void PlaceholderEnemy::Kill() {
    if (auto* h = GetComponent<kit::CharacterHealth>()) h->Deal(h->Health > 0 ? h->Health : 1);
    else Died();
}

void PlaceholderEnemy::TakeDamage(float damage) {
    if (auto* h = GetComponent<kit::CharacterHealth>()) h->Deal(damage);
    else if (damage > 0) Died();
}

void PlaceholderEnemy::Alert() { isAlerted = true; }

void PlaceholderEnemy::Died() {
    if (dead_) return;
    dead_ = true;
    if (EnemyManager* em = EnemyManager::Instance) {
        em->reward += killReward;
        em->EnemyKilled();
    }
    gameObject().tag = "Untagged";
    // Gone from the scene so the next scenario call finds the next enemy.
    gameObject().SetActive(false);
}

void Describe(engine::TypeBuilder<PlaceholderEnemy>& b) {
    b.Field("killReward", &PlaceholderEnemy::killReward);
    b.Field("isAlerted", &PlaceholderEnemy::isAlerted);
    b.Field("forSkin", &PlaceholderEnemy::forSkin);
    b.Field("removeAfter", &PlaceholderEnemy::removeAfter);
    b.Op("Kill", &PlaceholderEnemy::Kill);
    b.Op("TakeDamage", &PlaceholderEnemy::TakeDamage);
    b.Op("Alert", &PlaceholderEnemy::Alert);
}

// ---- scene helpers ----

void LevelSceneLoader::Start() { StartCoroutine(LoadLater()); }

engine::Task LevelSceneLoader::LoadLater() {
    if (delay > 0) co_await engine::WaitForSecondsRealtime(delay);
    engine().LoadScene(sceneName, true);
}

void Describe(engine::TypeBuilder<LevelSceneLoader>& b) {
    b.Field("sceneName", &LevelSceneLoader::sceneName);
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
    b.Field("call", &TimedCall::call);
    b.Field("args", &TimedCall::args);
    b.Field("delay", &TimedCall::delay);
}

// ---- registration ----

namespace {

void InstallPlaceholderHooks() {
    auto& hooks = LevelHooks::Get();
    if (!hooks.alertRifleEnemy) {
        hooks.alertRifleEnemy = [](engine::GameObject& collider) {
            auto* enemy = collider.GetComponentInParent<PlaceholderEnemy>();
            if (!enemy) return false;
            if (!enemy->isAlerted) enemy->Alert();
            return true;
        };
    }
    if (!hooks.enemiesUnder) {
        hooks.enemiesUnder = [](engine::GameObject& root) {
            std::vector<EnemyBody> out;
            for (auto* e : root.GetComponentsInChildren<PlaceholderEnemy>(true)) {
                EnemyBody body;
                body.enemy = &e->gameObject();
                engine::Ref<engine::MeshRenderer> skin = e->forSkin;
                if (!skin) skin = e->GetComponentInChildren<engine::MeshRenderer>(true);
                body.setSkinTexture = [skin](const std::string& t) {
                    if (auto* s = skin.get()) s->SetTexture(t);
                };
                out.push_back(std::move(body));
            }
            return out;
        };
    }
}

}  // namespace

void RegisterLevelTypes() {
    kit::RegisterKitTypes();
    engine::RegisterRenderTypes();
    RegisterRemoteDataTypes();
    QuillmoorMonetization::AdsManagement::RegisterAdsManagerTypes();
    QuillmoorMonetization::EventsTracking::RegisterEventsTrackerTypes();
    engine::RegisterComponent<GameManager>("GameManager");
    engine::RegisterComponent<EnemyManager>("EnemyManager");
    engine::RegisterComponent<PathHolder>("PathHolder");
    engine::RegisterComponent<PlaceholderEnemy>("PlaceholderEnemy");
    engine::RegisterComponent<LevelSceneLoader>("LevelSceneLoader");
    engine::RegisterComponent<CutSceneTimeline>("CutSceneTimeline");
    engine::RegisterComponent<TimedCall>("TimedCall");
    InstallPlaceholderHooks();
}

}  // namespace game
