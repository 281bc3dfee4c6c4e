/*
 * Looks up the enemies' tuning numbers, letting the remote reader override a table of in-app
 * values.
 */
#include "game/enemies/EnemyTuning.h"

#include <map>

#include "monetization/RemoteReader.h"

namespace game {

std::optional<double> EnemyRemoteDefault(const std::string& key) {
    // The in-app values used until a fetch brings the server's.
    static const std::map<std::string, double> defaults = {
        {"EnemyHealthArmed", 30},  {"EnemyHealthSniper", 150}, {"EnemyHealthMelee", 30},
        {"EnemyHealthBoss", 1500}, {"KillRewardArmed", 100},   {"KillRewardSniper", 100},
        {"KillRewardMelee", 100},  {"KillRewardBoss", 100},
    };
    auto it = defaults.find(key);
    if (it == defaults.end()) return std::nullopt;
    return it->second;
}

double RemoteDouble(const std::string& key) {
    // Filled before the read, so a key the reader leaves alone keeps its default:
    // "EnemyHealthBoss" yields 1500, an unlisted key 0.
    double value = EnemyRemoteDefault(key).value_or(0.0);
    QuillmoorMonetization::RemoteReader::ReadDouble(key, value);
    return value;
}

}  // namespace game
