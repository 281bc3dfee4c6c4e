/*
 * Looks up the game's ports on the engine at each call and supplies the neutral answer when no one
 * provides them. Since the helpers cache nothing, a port that appears or goes mid-game takes
 * effect at the next call; only FetchSubscription holds on to one.
 */
#include "kit/Ports.h"

namespace kit {

AimReadout ReadAim(engine::Engine& engine) {
    if (auto* aim = engine.Port<AimPort>()) return aim->Aim();
    return {};
}

void ReadRemoteSwitch(engine::Engine& engine, const std::string& key, bool& value) {
    // The caller's value is written only when the port knows the key, so it must be initialised
    // beforehand.
    if (auto* tuning = engine.Port<TuningPort>())
        if (auto v = tuning->RemoteBool(key)) value = *v;
}

void ReadSloMoSwitches(engine::Engine& engine, bool& everyKill, bool& everyWave, bool& everyLevel) {
    ReadRemoteSwitch(engine, "ShowSloMoAfterEveryKill", everyKill);
    ReadRemoteSwitch(engine, "ShowSloMoAfterEveryWave", everyWave);
    ReadRemoteSwitch(engine, "ShowSloMoAfterEveryLevel", everyLevel);
}

void SpawnEffect(engine::Engine& engine, const std::string& tag, const engine::Vec3& position, float seconds) {
    if (auto* pool = engine.Port<EffectPort>()) pool->SpawnEffect(tag, position, seconds);
}

void ShowControls(engine::Engine& engine, bool shown) {
    if (auto* presentation = engine.Port<PresentationPort>()) presentation->ShowControls(shown);
}

bool HapticsOn(engine::Engine& engine) {
    auto* settings = engine.Port<SettingsPort>();
    return settings && settings->HapticsOn();
}

int UnlockedLevels(engine::Engine& engine) {
    auto* settings = engine.Port<SettingsPort>();
    return settings ? settings->UnlockedLevels() : 0;
}

float SfxVolume(engine::Engine& engine) {
    auto* settings = engine.Port<SettingsPort>();
    return settings ? settings->SfxVolume() : 1.0f;
}

void FetchSubscription::Enable(engine::Engine& engine) {
    if (id_) return;
    auto* tuning = engine.Port<TuningPort>();
    // The id stays 0 here, so a later Enable tries again.
    if (!tuning) return;
    engine_ = &engine;
    port_ = tuning;
    id_ = tuning->SubscribeFetch(onFetch_);
}

void FetchSubscription::Disable() {
    if (!id_) return;
    // A provider that went took its listeners with it.
    if (engine_ && engine_->Port<TuningPort>() == port_) port_->UnsubscribeFetch(id_);
    id_ = 0;
    port_ = nullptr;
    engine_ = nullptr;
}

}  // namespace kit
