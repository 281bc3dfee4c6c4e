#pragma once
// The economy as the content holds it: the shop's guns and characters (scene 0), the level list
// with what each level pays, the progression rewards and the guns the player carries (the level
// scene). Read through the host from the real scenes, so the figures follow the data; used by
// the economy test and by the economy-curve tool that prints the tables of docs/economy.md.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/progression/ProgressionItems.h"

namespace economy {

struct LevelPay {
    int index = 0;
    std::string chapter;
    bool boss = false, forceGoToMenu = false, specialWeapon = false;
    /// Kills needed over all waves.
    int kills = 0;
    /// Coins the kills pay without headshots: the whole part of each enemy's kill reward
    /// (the remote defaults of the menu scene for the tuned kinds).
    int pay = 0;
    /// Extra when every counted kill of a kind that pays for headshots is one (20 each).
    int headshotBonus = 0;
    /// Shootable keys in the level.
    int keys = 0;
    /// The reward the chapter screen shows for the level (its LevelDetails).
    int shownReward = 0;
};

/// A gun the player carries into a level: the shop item it reads and its kind.
struct CarriedGun {
    std::string itemName;
    bool pistol = false, sniper = false;
    bool hasHolster = false;
};

struct Content {
    std::vector<game::ProgressionItems> pistols, snipers, characters;
    /// The level scene's progression rewards, in unlock order.
    std::vector<game::ProgressionItems> rewards;
    std::vector<CarriedGun> carried;
    std::vector<LevelPay> levels;
    /// The rifleman's remote health before its progress add-on.
    double rifleHealth = 0;
};

/// Loads scene 0, then the level scene, from `contentDir` (empty: the project's content) in a
/// fresh data directory; nullopt with the reason when either does not load.
std::optional<Content> Read(const std::filesystem::path& contentDir, std::string* error);

/// The shop item named `name` (gun or character), or null.
const game::ProgressionItems* ShopItem(const Content& c, const std::string& name);

/// One forced-upgrade gate on the path of a player who clears the levels in order, watches no
/// ad and spends coins only on the upgrade each gate asks for, on one of the guns such a player
/// owns (the starting pistol, and the free sniper once its level is cleared).
struct GateStep {
    int unlockedLevels = 0;
    /// Coins earned by all levels before the gate, and held on arrival.
    int earned = 0, held = 0;
    /// The upgrade bought ("" when every owned gun is at its top level), its new level (1-based
    /// as the shop shows it) and price.
    std::string gun;
    int toLevel = 0, cost = 0;
    bool affordable = false;
};
/// Which owned gun the player upgrades at a gate: the cheapest next step, or always the same
/// gun while it has steps left (the shop opens on the list last shown).
enum class Favour { Cheapest, Pistol, Sniper };
std::vector<GateStep> PlanGates(const Content& c, Favour favour = Favour::Cheapest);

/// Level damage of a gun record at upgrade level `level` (the pistol adds its accuracy share).
int LevelDamage(const game::ProgressionItems& gun, int level);

/// The tables of docs/economy.md, in Markdown.
std::string Tables(const Content& c);

}  // namespace economy
