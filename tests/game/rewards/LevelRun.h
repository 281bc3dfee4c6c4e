#pragma once
// The game running headless from scene 0 into the level scene, for the reward screens' tests:
// frames at 60 per second, the trace kept in memory, and the steps a player takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "engine/ui/Ui.h"
#include "game/enemies/BossAI.h"
#include "game/enemies/Enemies.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/StoredKeys.h"
#include "kit/Hit.h"
#include "tests/game/menus/PlayFromMenu.h"
#include "tests/support/ScenarioHost.h"

namespace rewards_test {

using engine::GameObject;
using engine::Json;
using engine::Ref;
using game::EnemyManager;
using game::GameManager;
using game::level::Shown;
namespace SK = game::StoredKeys;

struct LevelRun {
    std::unique_ptr<host::Host> host;
    engine::Engine& e() { return host->engine(); }
    /// Real seconds at 60 frames per second.
    void For(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * host->fps() + 0.5); ++i) host->Frame();
    }
    /// Frames until `done` holds, at most `limit` real seconds; false when it never did.
    template <class F>
    bool Until(F done, double limit) {
        for (int i = 0; i < static_cast<int>(limit * host->fps()); ++i) {
            if (done()) return true;
            host->Frame();
        }
        return done();
    }
    const std::vector<Json>& records() { return e().trace().Records(); }
    int Count(const std::string& kind, const std::string& field, const std::string& value) {
        int n = 0;
        for (auto& r : records())
            if (r.value("kind", "") == kind && r.contains(field) && r[field] == value) ++n;
        return n;
    }
    bool HasLog(const std::string& text) { return Count("log", "text", text) > 0; }
    std::vector<Json> Prefs(const std::string& key) {
        std::vector<Json> out;
        for (auto& r : records())
            if (r.value("kind", "") == "pref" && r.value("key", "") == key) out.push_back(r["value"]);
        return out;
    }
    void Tap(const std::string& name) {
        auto problem = e().Get<engine::UiSystem>()->Click(name);
        EXPECT_FALSE(problem) << name << ": " << problem.value_or("");
    }
    bool Showing(const std::string& name) {
        GameObject* go = e().Find(name);
        return go && go->activeInHierarchy();
    }
    EnemyManager& em() { return *EnemyManager::Instance; }
    GameManager& gm() { return *GameManager::Instance; }
    int Coins() { return SK::Get(e(), SK::Coins); }

    /// A player's bullet striking `target`.
    void Shoot(GameObject& target, float damage = 100000) {
        kit::Hit hit;
        hit.Damage = damage;
        hit.Position = target.transform().position();
        hit.Target = &target;
        hit.Attacker = gm().Player;
        kit::DeliverHit(target, hit);
    }
    /// Kills `n` live enemies of the current wave outright.
    void Kill(int n) {
        for (int i = 0; i < n; ++i) {
            engine::GameObject* enemy = nullptr;
            for (auto* c : e().FindObjectsOfType<game::BaseCustomAI>())
                if (!c->isDead && c->gameObject().activeInHierarchy()) enemy = &c->gameObject();
            // A wave's stand-alone boss counts among its enemies.
            for (auto* b : e().FindObjectsOfType<game::BossAI>())
                if (!enemy && b->State() != game::BossAI::AIState::Dead) enemy = &b->gameObject();
            ASSERT_NE(enemy, nullptr) << "no live enemy";
            Shoot(*enemy);
        }
    }
    /// Clears the current wave after the walk to its cover.
    void ClearWave() {
        auto& level = em().Level[static_cast<std::size_t>(em().levelNumber)];
        const int w = em().waveNumber;
        For(5);
        Kill(level.Waves[static_cast<std::size_t>(w)].noOfEnemies);
    }
    /// Clears every wave left in the current level, then lets the follow-up run (3 s).
    void ClearLevel() {
        auto& level = em().Level[static_cast<std::size_t>(em().levelNumber)];
        while (em().waveNumber < static_cast<int>(level.Waves.size())) ClearWave();
        For(3);
    }
};

/// Ad networks that fill every request; a viewer watches rewarded ads to their reward.
inline Json FillingAds() {
    return {{"admob", {{"init", true}, {"fill", true}}}, {"applovin", {{"init", true}, {"fill", true}}},
            {"consent", "not_required"}, {"rewarded", "earn"}};
}

/// Starts at scene 0, then opens the level scene with the cut scene already seen.
inline LevelRun StartLevel(Json prefs = Json::object(), Json device = Json::object(), Json ads = nullptr) {
    if (!prefs.contains("StartCutScene")) prefs["StartCutScene"] = 6676;
    Json sc = {{"prefs", prefs}, {"device", device}};
    if (!ads.is_null()) sc["ads"] = ads;
    std::string error;
    LevelRun run{testsupport::StartScenario(sc, "test.json", &error, {.autoplay = false})};
    EXPECT_TRUE(run.host) << error;
    if (!run.host) return run;
    menutest::PlayFromMenu(*run.host, prefs);
    run.For(0.1);
    EXPECT_NE(EnemyManager::Instance, nullptr);
    for (auto& r : run.records())
        if (r.value("kind", "") == "log" && r.value("level", "") == "error") ADD_FAILURE() << r.dump();
    return run;
}

}  // namespace rewards_test
