/*
 * Gives each test built on Arena a fresh engine with its subsystems, storage in a temporary
 * folder, and a spy that answers the ports the enemies and the kit look up. A test stores progress
 * or remote values first, then calls Spawn, and moves time on with Run or RunUntil. Kills and
 * rewards come back through the spy, and blows to the player show as a loss in playerHealth. The
 * remote configuration classes hold static state outside the engine, so it is cleared both before
 * and after every test.
 */
#pragma once
// A small arena for enemy tests: a floor with a navigation mesh, a player with a body collider
// and health, and enemies made from the content prefabs inside an inactive wave root (so their
// fields can be set before they wake, as a level does).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/device/Device.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/enemies/Enemies.h"
#include "game/enemies/EnemyPorts.h"
#include "kit/BodyPart.h"
#include "kit/CharacterHealth.h"
#include "kit/Kit.h"
#include "kit/Ports.h"
#include "monetization/FirebaseManager.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"
#include "tests/support/Registration.h"
#include "tests/support/TempDir.h"

namespace enemytest {

using engine::GameObject;
using engine::Vec3;

inline std::filesystem::path ContentDir() {
    // The environment variable is read at run time and wins over the macro of the same name, which
    // the build must define. A variable that is set but empty still wins and gives an empty path.
    if (const char* dir = std::getenv("QM_CONTENT_DIR")) return dir;
    return QM_CONTENT_DIR;
}

/// Stands in for the level's managers: records what the enemies and the kit report, and answers
/// the aim camera's flags with `aim` (nothing aimed at when empty).
struct LevelSpy : game::EnemyReportPort, kit::AimPort, kit::LevelPort {
    // The counters add up over a whole test. They start at zero because the test framework builds
    // a new fixture object, and with it a new spy, for each test.
    int killed = 0;
    int reward = 0;
    int levelHeadshots = 0;
    std::function<kit::AimReadout()> aim;

    void EnemyKilled() override { ++killed; }
    void AddReward(int coins) override { reward += coins; }
    kit::AimReadout Aim() const override { return aim ? aim() : kit::AimReadout{}; }
    int EnemiesLeftInWave() const override { return -1; }
    bool IsLastWave() const override { return false; }
    bool IsSpecialWeaponLevel() const override { return false; }
    void CountKillingHeadshot() override { ++levelHeadshots; }
    bool IsWalking() const override { return false; }
    std::optional<kit::WaveFraming> CurrentWaveFraming() const override { return std::nullopt; }

    // One object is registered under three interfaces, and the explicit template argument decides
    // which one each call fills. The engine is handed a plain pointer, so the spy has to outlive
    // it.
    void ProvideTo(engine::Engine& e) {
        e.Provide<game::EnemyReportPort>(this);
        e.Provide<kit::AimPort>(this);
        e.Provide<kit::LevelPort>(this);
    }
};

class Arena : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::RegisterAllTypes();
        e = std::make_unique<engine::Engine>(engine::EngineOptions{.contentDir = ContentDir(), .seed = 7});
        physics = &e->AddSubsystem<engine::PhysicsSystem>(*e);
        nav = &e->AddSubsystem<engine::NavigationSystem>(*e);
        e->AddSubsystem<engine::AnimationSystem>(*e);
        e->AddSubsystem<engine::AudioSystem>(*e);
        device = &e->AddSubsystem<engine::DeviceServices>(*e);
        dataDir = tempDir.Path();
        std::string error;
        // If the storage does not open, the assertion leaves SetUp at once, so the dereference
        // below is never reached and the test body is skipped.
        auto storage = engine::Storage::Open(dataDir, &e->trace(), &error);
        ASSERT_TRUE(storage) << error;
        prefs = &e->AddSubsystem<engine::Storage>(std::move(*storage)).prefs();

        spy.ProvideTo(*e);
        ResetRemote();

        GameObject* floor = e->CreateObject("Floor");
        floor->layer = e->NameToLayer("Ground");
        // The box is 1 high and centred at -0.5, which puts its top at y = 0, and it reaches 40
        // each way in x and z. The navigation box and the collider must keep the same size, or
        // paths and physics would disagree about the ground.
        floor->transform().SetLocalPosition(Vec3(0, -0.5f, 0));
        auto* box = floor->AddComponent<engine::NavMeshBox>();
        box->size = Vec3(80, 1, 80);
        floor->AddComponent<engine::BoxCollider>()->size = Vec3(80, 1, 80);

        player = e->CreateObject("Player");
        player->tag = "Player";
        player->layer = e->NameToLayer("Character");
        player->transform().SetLocalPosition(Vec3(0, 0, -12));
        auto* pc = player->AddComponent<engine::BoxCollider>();
        pc->size = Vec3(0.8f, 1.8f, 0.8f);
        pc->center = Vec3(0, 0.9f, 0);
        playerHealth = player->AddComponent<kit::CharacterHealth>();
        // The pool is large so that the player outlasts these tests; they read damage as the
        // difference from the starting value.
        playerHealth->Health = playerHealth->MaxHealth = 100000;
        GameObject* spine = e->CreateObject("Spine", &player->transform());
        spine->transform().SetLocalPosition(Vec3(0, 1.2f, 0));
    }

    void TearDown() override {
        // The engine must go first. Members are destroyed in reverse order of declaration, so
        // without this line the spy and the temporary folder would be gone while the engine was
        // still alive.
        e.reset();
        ResetRemote();
    }

    /// Puts a value in the remote data store (made on first use), as a fetch would.
    void SetRemote(const std::string& key, double value) {
        // The store exists only in tests that set a value; the others run with a null Instance.
        // Adding the component has to set Instance, since the call after this block goes through
        // it.
        if (!RemoteData::Instance) {
            // Scene defaults as the shipped first scene sets them for the enemies' keys.
            auto* store = e->CreateObject("RemoteData")->AddComponent<RemoteData>();
            DoubleData& d = store->ConfigData.doubleData;
            d.EnemyHealthArmed = d.EnemyHealthMelee = 30;
            d.EnemyHealthSniper = 150;
            d.EnemyHealthBoss = 1500;
            d.KillRewardArmed = d.KillRewardMelee = d.KillRewardSniper = d.KillRewardBoss = 100;
        }
        RemoteData::Instance->AddOrUpdateValue(key, std::make_shared<DoubleValue>(value));
    }
    /// Announces a completed fetch, as the remote configuration does.
    static void RaiseFetchComplete() {
        QuillmoorMonetization::AdsManagement::RemoteConfigManager::onRemoteFetchComplete.Raise();
    }
    static void ResetRemote() {
        QuillmoorMonetization::AdsManagement::RemoteConfigManager::ResetState();
        QuillmoorMonetization::AdsManagement::FirebaseManager::ResetState();
        // The store belongs to an object in the engine, so the pointer is cleared to keep the next
        // test from using a destroyed one.
        RemoteData::Instance = nullptr;
    }

    /// An enemy from a prefab under a fresh wave root; `configure` runs before it wakes.
    template <class T>
    T* Spawn(const std::string& prefab, Vec3 position, const std::function<void(T&)>& configure = {},
             Vec3 eulerDegrees = Vec3(0)) {
        GameObject* wave = e->CreateObject("Wave");
        wave->SetActive(false);
        // The definition is built by hand in the form a level's JSON would give, so the enemy goes
        // through the normal prefab loading.
        auto def = std::make_shared<engine::ObjectDef>();
        def->file = "test";
        def->path = "";
        def->json = engine::Json::object();
        def->json["prefab"] = prefab;
        def->json["position"] = engine::Json::array({position.x, position.y, position.z});
        def->json["rotation"] = engine::Json::array({eulerDegrees.x, eulerDegrees.y, eulerDegrees.z});
        std::vector<std::string> errors;
        GameObject* go = e->Instantiate(def, &wave->transform(), &errors);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and null is returned.
        EXPECT_TRUE(go) << (errors.empty() ? std::string("?") : errors.front());
        if (!go) return nullptr;
        T* ai = go->GetComponent<T>();
        if (ai && configure) configure(*ai);
        // This wakes the enemy, so stored progress, remote values and configured fields must all
        // be in place by now.
        wave->SetActive(true);
        return ai;
    }

    GameObject* Point(const std::string& name, Vec3 position, Vec3 eulerDegrees = Vec3(0)) {
        GameObject* p = e->CreateObject(name);
        p->transform().SetLocalPosition(position);
        p->transform().SetEulerAngles(eulerDegrees);
        return p;
    }

    void Run(double seconds, double dt = 1.0 / 60) {
        // Adding 0.5 rounds to the nearest frame. Without it, a quotient that falls just under a
        // whole number, such as 53.999 for 0.9 s, would lose a frame.
        int frames = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < frames; ++i) e->Tick(dt);
    }
    /// Runs frames until `pred` holds or `seconds` pass; true when it held.
    bool RunUntil(const std::function<bool()>& pred, double seconds, double dt = 1.0 / 60) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < frames; ++i) {
            // The condition is tested before each frame and once more after the last, so one that
            // already holds costs no frame.
            if (pred()) return true;
            e->Tick(dt);
        }
        return pred();
    }

    static game::Hit MakeHit(float damage, game::HitType type = game::HitType::Pistol) {
        game::Hit h;
        h.Damage = damage;
        h.Type = type;
        return h;
    }

    // The raw pointers below refer to things the engine owns and are valid only until it is reset.
    std::unique_ptr<engine::Engine> e;
    engine::PhysicsSystem* physics = nullptr;
    engine::NavigationSystem* nav = nullptr;
    engine::DeviceServices* device = nullptr;
    engine::Prefs* prefs = nullptr;
    testsupport::TempDir tempDir{"qm-enemies"};
    std::filesystem::path dataDir;
    GameObject* player = nullptr;
    kit::CharacterHealth* playerHealth = nullptr;
    LevelSpy spy;
};

}  // namespace enemytest
