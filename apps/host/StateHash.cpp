/*
 * Folds the engine's live state into four separate hashes and one over all of them. Characters and
 * health are fed by one loop, so both parts cover the same objects in the same order, while stored
 * preferences and wave counters have loops of their own. Each byte is mixed into the result of
 * those before it, so the order of feeding is part of the hash.
 */
#include "apps/host/StateHash.h"

#include <bit>
#include <cstring>

#include "engine/storage/Storage.h"
#include "game/level/EnemyManager.h"
#include "kit/CharacterHealth.h"

namespace host {

namespace {

// FNV-1a, 64 bits: small, stable, and enough to tell states apart.
struct Fnv {
    std::uint64_t h = 14695981039346656037ull;
    void Bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void Text(const std::string& s) {
        Bytes(s.data(), s.size());
        Bytes("", 1);  // a separator, so "ab"+"c" differs from "a"+"bc"
    }
    void Float(float f) {
        if (f == 0) f = 0;  // -0 and 0 are one state
        auto bits = std::bit_cast<std::uint32_t>(f);
        Bytes(&bits, sizeof bits);
    }
    // Widened to eight bytes, so each integer takes a fixed width and needs no separator.
    void Int(std::int64_t v) { Bytes(&v, sizeof v); }
};

}  // namespace

std::string StateHash::Hex(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, lowest four bits first: 0x2a puts 'a' at index 15 and '2' at 14, and
    // the remaining places end up '0'.
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
    return out;
}

StateHash HashState(engine::Engine& e) {
    Fnv characters, health, prefs, waves;
    for (kit::CharacterHealth* c : e.FindObjectsOfType<kit::CharacterHealth>(true)) {
        if (c->IsDestroyed()) continue;
        const engine::Vec3 p = c->transform().position();
        characters.Text(c->gameObject().name);
        characters.Float(p.x);
        characters.Float(p.y);
        characters.Float(p.z);
        health.Text(c->gameObject().name);
        health.Float(c->Health);
        health.Int(c->isDead ? 1 : 0);
    }
    // Without a storage subsystem the prefs part keeps the FNV starting value, just as an empty
    // snapshot would.
    if (auto* storage = e.Get<engine::Storage>())
        for (const auto& [key, value] : storage->prefs().Snapshot()) {
            prefs.Text(key);
            prefs.Text(value);
        }
    for (game::EnemyManager* m : e.FindObjectsOfType<game::EnemyManager>(true)) {
        if (m->IsDestroyed()) continue;
        for (int v : {m->levelNumber, m->waveNumber, m->waveCount, m->currentKill, m->totalTarget, m->totalKills,
                      m->totalHeadshots, m->reward})
            waves.Int(v);
    }
    StateHash out;
    out.parts = {characters.h, health.h, prefs.h, waves.h};
    Fnv all;
    for (std::uint64_t part : out.parts) all.Int(static_cast<std::int64_t>(part));
    out.value = all.h;
    return out;
}

}  // namespace host
