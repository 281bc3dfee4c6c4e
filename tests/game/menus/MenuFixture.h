#pragma once
// Scene 0 through the host: a scenario's prefs and files, frames at 60 per second, and the
// trace read back.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/menus/CharacterManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/WeaponManager.h"
#include "tests/support/ScenarioHost.h"

namespace menutest {

using engine::Json;

struct Menu {
    std::unique_ptr<host::Host> host;

    engine::Engine& e() { return host->engine(); }
    game::MainMenuManager& mm() { return *game::MainMenuManager::Instance; }
    void For(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * host->fps() + 0.5); ++i) host->Frame();
    }
    const std::vector<Json>& records() { return e().trace().Records(); }
    double Now() { return e().time().realtimeSinceStartup; }

    /// Names (or clips, or texts) of the records of `kind`, in order, from record `from` on.
    std::vector<std::string> Names(const std::string& kind, std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& r = records();
        for (std::size_t i = from; i < r.size(); ++i) {
            if (r[i].value("kind", "") != kind) continue;
            out.push_back(r[i].contains("name")   ? r[i].value("name", "")
                          : r[i].contains("clip") ? r[i].value("clip", "")
                                                  : r[i].value("text", ""));
        }
        return out;
    }
    bool Has(const std::string& kind, const std::string& name, std::size_t from = 0) {
        for (auto& n : Names(kind, from))
            if (n == name) return true;
        return false;
    }
    int ErrorsMentioning(const std::string& part) {
        int n = 0;
        for (auto& r : records())
            if (r.value("kind", "") == "log" && r.value("level", "") == "error" &&
                r.value("text", "").find(part) != std::string::npos)
                ++n;
        return n;
    }
    /// Seconds of the first scene load asked for `name`; -1 when none.
    double SceneLoadAt(const std::string& name) {
        for (auto& r : records())
            if (r.value("kind", "") == "scene" && r.value("op", "") == "load" && r.value("name", "") == name)
                return r.value("t", -1.0);
        return -1;
    }
    engine::Prefs& prefs() { return e().Get<engine::Storage>()->prefs(); }
    int Int(const std::string& key, int fallback = 0) { return prefs().GetInt(key, fallback); }
    /// Active in the hierarchy, by object name (inactive objects are found from the canvas).
    bool Shown(const std::string& name) {
        engine::GameObject* go = e().Find(name);
        return go && go->activeInHierarchy();
    }
    std::string TextOf(const std::string& name) {
        engine::GameObject* go = e().Find(name);
        auto* t = go ? go->GetComponentInChildren<engine::Text>() : nullptr;
        return t ? t->text : "<no text>";
    }
    void Tap(const std::string& button) {
        auto* ui = e().Get<engine::UiSystem>();
        ASSERT_TRUE(ui);
        auto problem = ui->Click(button);
        ASSERT_FALSE(problem) << *problem;
    }
    game::WeaponManager& wm() { return *game::WeaponManager::Instance; }
    game::CharacterManager& cm() { return *e().FindObjectOfType<game::CharacterManager>(true); }
};

/// Scene 0 with `prefs` and data-directory `files` set before the start. "StartCutScene" is set
/// so a level scene that opens skips its cut scene.
inline Menu StartMenu(Json prefs = Json::object(), Json files = Json::object(), const std::string& dataDir = {}) {
    if (!prefs.contains("StartCutScene")) prefs["StartCutScene"] = 6676;
    Json sc = {{"prefs", prefs}, {"files", files}};
    std::string error;
    Menu m{testsupport::StartScenario(sc, "menu.json", &error, {.autoplay = false, .dataDir = dataDir})};
    EXPECT_TRUE(m.host) << error;
    EXPECT_TRUE(game::MainMenuManager::Instance) << "scene 0 has its main menu";
    return m;
}

}  // namespace menutest
