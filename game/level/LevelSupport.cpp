/*
 * Plays one-shot sounds and haptic pulses according to the player's stored settings, and passes
 * game-data events on to AppMetrica.
 */
#include "game/level/LevelSupport.h"

#include <map>

#include "game/progression/StoredKeys.h"
#include "monetization/RemoteData.h"
#include "monetization/EventsTracking/AppMetricaAnalytics.h"
#include "monetization/RemoteReader.h"

namespace game::level {

void PlayOneShot(const Ref<engine::AudioSource>& source, const engine::AudioClipRef& clip) {
    auto* s = source.get();
    if (!s || !clip) return;
    // The volume is read at each play, so a changed setting applies from the next sound on.
    s->PlayOneShot(clip, StoredKeys::Get(s->engine(), StoredKeys::sfxVolume));
}

void Haptic(engine::Engine& engine, engine::HapticPreset preset) {
    // The switch is checked here, so callers need not do it themselves.
    if (StoredKeys::Get(engine, StoredKeys::HapticsStatus) != 1) return;
    if (auto* device = engine.Get<engine::DeviceServices>()) device->PlayHaptic(preset);
}

void ReportGameData(const std::vector<std::string>& path) {
    using namespace QuillmoorMonetization::EventsTracking;
    AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, path);
}

}  // namespace game::level
