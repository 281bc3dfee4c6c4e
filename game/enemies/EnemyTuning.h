#pragma once
// The enemies' remote tuning keys (health and kill rewards).
#include <optional>
#include <string>

namespace game {

/// Local defaults of the enemy tuning keys.
std::optional<double> EnemyRemoteDefault(const std::string& key);
/// The remote data store's double for `key`; else the local default (0 for unknown keys).
double RemoteDouble(const std::string& key);

}  // namespace game
