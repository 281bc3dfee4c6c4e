/*
 * Keeps a character's unlock, purchase and selection state in one JSON file in the engine's data
 * directory. Saving writes the current values, and a successful unlock saves at once. Loading
 * takes over a complete, valid record or changes nothing. Failures are logged and not returned to
 * the caller.
 */
#include "game/menus/Character.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace {

constexpr const char* kFile = "character_data.json";  // SAVE_PATH inside the data directory

// Null when the engine has no storage, which save and load both report as an error.
engine::DataDir* Files(engine::Engine& e) {
    auto* storage = e.Get<engine::Storage>();
    return storage ? &storage->files() : nullptr;
}

}  // namespace

void Character::UnlockCharacter(engine::Engine& engine) {
    // Reaching the level is enough: with unlocksAtLevel at 5, a stored 4 returns here and a 5
    // unlocks.
    if (StoredKeys::Get(engine, StoredKeys::UnlockedLevels) < unlocksAtLevel) return;
    isUnlocked = true;
    SaveToJson(engine);
}

void Character::SaveToJson(engine::Engine& engine) const {
    engine::DataDir* files = Files(engine);
    if (!files) {
        engine::Log::Error("Failed to save character data: no data directory");
        return;
    }
    // The ordered type writes the fields in the order they are set here.
    nlohmann::ordered_json j;
    j["isUnlocked"] = isUnlocked;
    j["isBought"] = isBought;
    j["isSelected"] = isSelected;
    j["unlocksAtLevel"] = unlocksAtLevel;
    std::string error;
    if (!files->WriteText(kFile, j.dump(4), &error)) {
        engine::Log::Error("Failed to save character data: " + error);
        return;
    }
    engine::Log::Info("Character data saved successfully at " + (files->Root() / kFile).string());
}

void Character::LoadFromJson(engine::Engine& engine) {
    engine::DataDir* files = Files(engine);
    if (!files) {
        engine::Log::Error("Failed to load character data: no data directory");
        return;
    }
    // A missing file is normal before the first save, so it is only a warning and the current
    // values stay.
    if (!files->Exists(kFile)) {
        engine::Log::Warning("No save file found. Using default character settings.");
        return;
    }
    std::string error;
    auto text = files->ReadText(kFile, &error);
    if (!text) {
        engine::Log::Error("Failed to load character data: " + error);
        return;
    }
    const std::string path = (files->Root() / kFile).string();
    // With exceptions turned off, broken JSON gives a discarded value that fails the object test
    // below.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    // Fields are read into a copy, so a record that fails halfway leaves this character untouched.
    Character next = *this;
    bool ok = j.is_object();
    for (auto [name, flag] : {std::pair{"isUnlocked", &next.isUnlocked}, std::pair{"isBought", &next.isBought},
                              std::pair{"isSelected", &next.isSelected}}) {
        if (!ok) break;
        auto it = j.find(name);
        ok = it != j.end() && it->is_boolean();
        if (ok) *flag = it->get<bool>();
    }
    if (ok) {
        auto it = j.find("unlocksAtLevel");
        // Only whole numbers pass: 5 is accepted, 5.0 is refused.
        ok = it != j.end() && it->is_number_integer();
        if (ok) next.unlocksAtLevel = it->get<int>();
    }
    if (!ok) {
        engine::Log::Error("Failed to load character data: " + path +
                           " is not a character record; keeping the current values, the next save replaces it");
        return;
    }
    *this = next;
    engine::Log::Info("Character data loaded successfully.");
}

}  // namespace game
