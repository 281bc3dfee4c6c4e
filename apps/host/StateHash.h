#pragma once
// A fingerprint of the game's state, in parts, so that two runs can be compared frame by frame
// and a difference named: where the characters stand, their health, the stored preferences and
// the wave state. Equal inputs on one machine give equal hashes (the simulation is
// deterministic); the hash is not meant to match across compilers or machines.
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/Engine.h"

namespace host {

struct StateHash {
    static constexpr std::array<const char*, 4> kParts = {"characters", "health", "prefs", "waves"};
    std::array<std::uint64_t, 4> parts{};
    std::uint64_t value = 0;  ///< of the parts together

    /// 16 lower-case hex digits.
    static std::string Hex(std::uint64_t v);
};

/// Hashes the live state of `e`: characters are the objects with a character health (name and
/// world position), health their health values and death flags, prefs every stored key,
/// waves the level's wave counters. Objects are taken in creation order.
StateHash HashState(engine::Engine& e);

}  // namespace host
