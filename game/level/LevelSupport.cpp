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
    s->PlayOneShot(clip, StoredKeys::Get(s->engine(), StoredKeys::sfxVolume));
}

void Haptic(engine::Engine& engine, engine::HapticPreset preset) {
    if (StoredKeys::Get(engine, StoredKeys::HapticsStatus) != 1) return;
    if (auto* device = engine.Get<engine::DeviceServices>()) device->PlayHaptic(preset);
}

bool ReadRemoteBool(const std::string& key, bool& target) {
    RemoteData* store = RemoteData::Instance;
    if (!store) return false;
    if (store->FetchedData.count(key)) return QuillmoorMonetization::RemoteReader::ReadBool(key, target);
    // Not seeded yet: the same local default seeding would put there.
    static const std::map<std::string, bool BooleanData::*> sceneDefaults = {
        {"Tutorial", &BooleanData::Tutorial},
        {"CutScene", &BooleanData::CutScene},
        {"MedKit", &BooleanData::MedKit},
        {"ShowMREC_SettingsPlace", &BooleanData::ShowMREC_SettingsPlace},
        {"MainMenuEveryLevel", &BooleanData::MainMenuEveryLevel},
    };
    auto it = sceneDefaults.find(key);
    if (it == sceneDefaults.end()) return false;
    target = store->ConfigData.booleanData.*(it->second);
    return true;
}

void ReportGameData(const std::vector<std::string>& path) {
    using namespace QuillmoorMonetization::EventsTracking;
    AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, path);
}

}  // namespace game::level
