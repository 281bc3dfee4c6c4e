#include "game/level/RemoteValues.h"

#include <map>

#include "engine/core/Log.h"

namespace game::RemoteValues {

namespace {
// The in-app defaults of the keys the level reads.
const std::map<std::string, bool>& Defaults() {
    static const std::map<std::string, bool> d = {
        {"Tutorial", true},      {"CutScene", true},           {"MedKit", true},
        {"ShowMREC_SettingsPlace", true}, {"MainMenuEveryLevel", false},
    };
    return d;
}
}  // namespace

bool GetBool(const std::string& key) {
    auto it = Defaults().find(key);
    bool value = it != Defaults().end() && it->second;
    engine::Log::Info("RemoteData: \"" + key + "\" = " + (value ? "true" : "false") + " (local default)");
    return value;
}

kit::Event<>& OnFetchComplete() {
    static kit::Event<> event;
    return event;
}

}  // namespace game::RemoteValues
