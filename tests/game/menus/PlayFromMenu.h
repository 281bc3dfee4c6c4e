#pragma once
// For level tests that start at scene 0 (for the services it creates and keeps): opens the
// level scene at once, as if Play were pressed before the menu's first frame, on the data the
// test gave. The menu's own sequences never start; the settings its creation wrote
// ("sfxVolume", "MusicVolume", "HapticsStatus") go back to the test's prefs (a test that names no
// "HapticsStatus" gets a fresh install's 0), and the item files its one-time gun reset wrote are
// removed, the test's own `files` put back.
#include <nlohmann/json.hpp>

#include "apps/host/Host.h"
#include "engine/storage/Storage.h"
#include "game/menus/MainMenuManager.h"

namespace menutest {

inline void PlayFromMenu(host::Host& host, nlohmann::json prefs, const nlohmann::json& files = nlohmann::json::object()) {
    engine::Engine& e = host.engine();
    if (auto* menu = e.FindObjectOfType<game::MainMenuManager>()) e.Destroy(menu);
    auto& dir = e.Get<engine::Storage>()->files();
    for (const auto& r : e.trace().Records())
        if (r.value("kind", "") == "file" && r.value("op", "") == "write") dir.Delete(r.value("path", ""));
    for (auto& [name, text] : files.items())
        if (text.is_string()) dir.WriteText(name, text.get<std::string>(), nullptr);
    auto& store = e.Get<engine::Storage>()->prefs();
    if (!prefs.contains("HapticsStatus")) prefs["HapticsStatus"] = 0;
    for (auto& [key, value] : prefs.items()) {
        // Only what the menu changed is written back, so the trace holds no extra records.
        if (value.is_number_integer() && store.GetInt(key, 0) != value.get<int>()) store.SetInt(key, value.get<int>());
        else if (value.is_number_float() && store.GetFloat(key, 0) != value.get<float>())
            store.SetFloat(key, value.get<float>());
    }
    e.LoadScene("Level", true);
}

}  // namespace menutest
