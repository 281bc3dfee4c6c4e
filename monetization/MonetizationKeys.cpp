/*
 * Typed access to stored preferences. Each function asks Store again on every call and keeps no
 * pointer; without a store, reads give the default, presence is false and writes do nothing.
 */
#include "monetization/MonetizationKeys.h"

#include "engine/core/Engine.h"
#include "engine/storage/Storage.h"

namespace QuillmoorMonetization::MonetizationKeys {

engine::Prefs* Store(engine::Engine& engine) {
    auto* storage = engine.Get<engine::Storage>();
    return storage ? &storage->prefs() : nullptr;
}

// Shares GetNamed's fallback, so fixed keys and keys named by data read alike.
int Get(engine::Engine& engine, const IntKey& key) { return GetNamed(engine, key.name, key.defaultValue); }

std::string Get(engine::Engine& engine, const StringKey& key) {
    auto* p = Store(engine);
    return p ? p->GetString(key.name, key.defaultValue) : key.defaultValue;
}

bool Has(engine::Engine& engine, const PresenceKey& key) {
    auto* p = Store(engine);
    return p && p->HasKey(key.name);
}

void Set(engine::Engine& engine, const IntKey& key, int value) {
    if (auto* p = Store(engine)) p->SetInt(key.name, value);
}

void Set(engine::Engine& engine, const StringKey& key, std::string_view value) {
    if (auto* p = Store(engine)) p->SetString(key.name, value);
}

// The 1 is only a filler: Has looks for the key, not its value, so a stored 0 would also count as
// present.
void Mark(engine::Engine& engine, const PresenceKey& key) {
    if (auto* p = Store(engine)) p->SetInt(key.name, 1);
}

int GetNamed(engine::Engine& engine, std::string_view name, int defaultValue) {
    auto* p = Store(engine);
    return p ? p->GetInt(name, defaultValue) : defaultValue;
}

}  // namespace QuillmoorMonetization::MonetizationKeys
