/*
 * Lets kit code run without the real game by implementing seven kit ports in one object and
 * registering it with an engine. Answers flow out of fields that a test may change between calls,
 * while calls flow into counters and lists it reads afterwards. Settings are the exception: they
 * come from the engine's stored keys, so a test changes them there. The engine must outlive this
 * object, whose destructor withdraws the ports through the reference it keeps.
 */
#pragma once
// A stand-in for the game behind the kit's ports, for kit tests: every answer is a plain member
// a test sets, and every call is recorded. Provided to one engine for the object's lifetime.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/progression/StoredKeys.h"
#include "kit/Ports.h"

namespace testsupport {

struct FakeGame : kit::LevelPort,
                  kit::PresentationPort,
                  kit::EffectPort,
                  kit::ShotPort,
                  kit::TuningPort,
                  kit::SettingsPort,
                  kit::AimPort {
    engine::Engine& engine;

    // ---- answers ----
    int enemiesLeft = -1;
    bool lastWave = false;
    bool specialWeaponLevel = false;
    bool walking = false;
    // Empty means there is no framing for the current wave.
    std::optional<kit::WaveFraming> wave;
    // A key missing here means no remote answer, which callers can tell from a stored false.
    std::map<std::string, bool> remote;
    // Left unset, it gives no record for any gun; set, it can answer differently for each gun.
    std::function<std::optional<kit::GunRecordValues>(const kit::BaseGun&)> gunRecord;
    kit::AimReadout aim;

    // ---- what the kit did ----
    int kills = 0;
    int levelHeadshots = 0;
    int headshotFeedback = 0;
    int concussions = 0;
    // Keeps the order of calls, so hiding and then showing reads as false, true.
    std::vector<bool> controlsShown;
    std::vector<std::string> spawned;
    // Position and duration are kept for the latest effect only, while `spawned` collects the tag
    // of every one.
    engine::Vec3 lastSpawnPosition{0};
    float lastSpawnSeconds = 0;
    std::vector<kit::ShotInfo> shots;
    // Listeners added through SubscribeFetch wait here until the test raises the event to play a
    // finished fetch.
    kit::Event<> fetch;

    /// Provides every port; `withAim` false leaves the aim port to a real camera.
    explicit FakeGame(engine::Engine& e, bool withAim = true) : engine(e) {
        e.Provide<kit::LevelPort>(this);
        e.Provide<kit::PresentationPort>(this);
        e.Provide<kit::EffectPort>(this);
        e.Provide<kit::ShotPort>(this);
        e.Provide<kit::TuningPort>(this);
        e.Provide<kit::SettingsPort>(this);
        if (withAim) e.Provide<kit::AimPort>(this);
    }
    ~FakeGame() override { Withdraw(); }
    // The engine is handed this object's address, so a copy would not be registered, yet its
    // destructor would withdraw ports as if it were.
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    // Can also be called early to take the game away mid-test; the destructor then runs it a
    // second time.
    void Withdraw() {
        engine.Withdraw<kit::LevelPort>(this);
        engine.Withdraw<kit::PresentationPort>(this);
        engine.Withdraw<kit::EffectPort>(this);
        engine.Withdraw<kit::ShotPort>(this);
        engine.Withdraw<kit::TuningPort>(this);
        engine.Withdraw<kit::SettingsPort>(this);
        // Runs even when the constructor left the aim port to a camera, so passing `this` tells
        // the engine whose registration is meant.
        engine.Withdraw<kit::AimPort>(this);
    }

    int EnemiesLeftInWave() const override { return enemiesLeft; }
    bool IsLastWave() const override { return lastWave; }
    bool IsSpecialWeaponLevel() const override { return specialWeaponLevel; }
    void EnemyKilled() override { ++kills; }
    void CountKillingHeadshot() override { ++levelHeadshots; }
    bool IsWalking() const override { return walking; }
    std::optional<kit::WaveFraming> CurrentWaveFraming() const override { return wave; }

    void ShowControls(bool shown) override { controlsShown.push_back(shown); }
    void PlayConcussion() override { ++concussions; }
    void KillingHeadshot() override { ++headshotFeedback; }

    void SpawnEffect(const std::string& tag, const engine::Vec3& position, float seconds) override {
        spawned.push_back(tag);
        lastSpawnPosition = position;
        lastSpawnSeconds = seconds;
    }
    void PlayerShot(const kit::ShotInfo& shot) override { shots.push_back(shot); }

    std::optional<bool> RemoteBool(const std::string& key) const override {
        auto it = remote.find(key);
        return it == remote.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    int SubscribeFetch(std::function<void()> listener) override { return fetch.Add(std::move(listener)); }
    void UnsubscribeFetch(int id) override { fetch.Remove(id); }
    std::optional<kit::GunRecordValues> GunRecord(const kit::BaseGun& gun) const override {
        return gunRecord ? gunRecord(gun) : std::nullopt;
    }

    // Settings as the game answers them: from the engine's preference store by the key table.
    bool HapticsOn() const override {
        // Only a stored 1 counts as on; any other number reads as off.
        return game::StoredKeys::Get(engine, game::StoredKeys::HapticsStatus) == 1;
    }
    int UnlockedLevels() const override { return game::StoredKeys::Get(engine, game::StoredKeys::UnlockedLevels); }
    float SfxVolume() const override { return game::StoredKeys::Get(engine, game::StoredKeys::sfxVolume); }

    kit::AimReadout Aim() const override { return aim; }
};

}  // namespace testsupport
