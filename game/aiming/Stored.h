#pragma once
// Stored keys through the preference store; without one (tools, some tests) reads give the
// default and writes are dropped.
#include <string>

#include "engine/core/Engine.h"
#include "engine/storage/Storage.h"

namespace game {

inline int StoredInt(engine::Engine& e, const std::string& key, int defaultValue) {
    auto* s = e.Get<engine::Storage>();
    return s ? s->prefs().GetInt(key, defaultValue) : defaultValue;
}

inline void SetStoredInt(engine::Engine& e, const std::string& key, int value) {
    if (auto* s = e.Get<engine::Storage>()) s->prefs().SetInt(key, value);
}

}  // namespace game
