/*
 * Computes the coin economy from the game's own content and prints it as Markdown tables. Read
 * starts a host on the menu, copies the shop data, then loads the level scene in the same host and
 * builds every level to add up what its waves pay. PlanGates replays the forced upgrades over that
 * data for a player who watches no ads, and Tables formats both. Everything after Read works on
 * the copied Content alone, so the host is gone by then. Read depends on its order: menu data must
 * be taken before the level scene replaces the menu.
 */
#include "tests/game/menus/EconomyCurve.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "apps/host/Host.h"
#include "game/enemies/BossAI.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/enemies/RocketLauncherEnemy.h"
#include "game/enemies/ShotgunEnemy.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/menus/CharacterManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/progression/ProgressionManager.h"
#include "kit/BaseGun.h"
#include "kit/CharacterMotor.h"
#include "monetization/RemoteReader.h"
#include "tests/support/ScenarioHost.h"

namespace economy {

namespace {

using QuillmoorMonetization::RemoteReader;

// Gives 0 for a key the reader does not fill in, so an unknown key shows up in the tables as a
// zero reward or zero health and not as an error.
double Remote(const std::string& key) {
    double v = 0;
    RemoteReader::ReadDouble(key, v);
    return v;
}

// What one enemy pays for its kill without headshots, and whether a headshot adds to it.
struct KillPay {
    int coins = 0;
    bool headshots = false;
};

// An empty result means the object is no enemy and the search should go on below it. A pay of 0 is
// different: it is an enemy that counts towards the wave but brings no coins.
std::optional<KillPay> PayOf(engine::GameObject& go) {
    if (go.GetComponent<game::BossAI>()) return KillPay{0, false};  // the stand-alone boss pays nothing
    auto* enemy = go.GetComponent<game::BaseCustomAI>();
    if (!enemy) return std::nullopt;
    double reward = enemy->killReward;
    bool headshots = true;
    // For these kinds the remote amount replaces the reward set in the scene. The sniper flag is
    // looked at only for EnemyAI, where it selects another key.
    if (dynamic_cast<game::EnemyAI*>(enemy)) reward = Remote(enemy->isSniper ? "KillRewardSniper" : "KillRewardArmed");
    else if (dynamic_cast<game::MeleeEnemyAI*>(enemy)) reward = Remote("KillRewardMelee");
    else if (dynamic_cast<game::RocketLauncherEnemy*>(enemy)) reward = Remote("KillRewardBoss");
    else headshots = false;  // the shotgun kinds keep their scene reward and pay no headshot extra
    // Coins are whole numbers cut towards zero, so a reward of 12.9 pays 12.
    return KillPay{static_cast<int>(std::trunc(reward)), headshots};
}

// Walks the tree depth first and adds one entry per enemy to out, which is not cleared here; the
// caller passes an empty list for each wave.
void CollectPays(engine::GameObject& root, std::vector<KillPay>& out) {
    if (auto pay = PayOf(root)) {
        out.push_back(*pay);
        return;  // an enemy's own parts are not enemies
    }
    for (auto* child : root.transform().children()) CollectPays(child->gameObject(), out);
}

// Returns null when the host can't start, with the reason in error. Autoplay is off because Read
// moves between the scenes itself.
std::unique_ptr<host::Host> StartMenu(const std::filesystem::path& contentDir, std::string* error) {
    engine::Json sc = {{"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}}}};
    return testsupport::StartScenario(sc, "economy.json", error, {.autoplay = false, .contentDir = contentDir});
}

// Cuts a price or damage towards zero, so 149.9 becomes 149. Prices in the tables and in the gate
// plan both go through here and therefore agree.
int Cut(float v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

// Returns nothing on failure and writes the reason through error, which must not be null. The
// singletons it reads belong to the scene in play, so the menu's are used before the level scene
// is loaded and the level's only after that.
std::optional<Content> Read(const std::filesystem::path& contentDir, std::string* error) {
    auto run = StartMenu(contentDir, error);
    if (!run) return std::nullopt;
    Content c;
    auto* menu = game::MainMenuManager::Instance;
    auto* agents = run->engine().FindObjectOfType<game::CharacterManager>(true);
    if (!menu || !agents) {
        *error = "scene 0 has no main menu or no character screen";
        return std::nullopt;
    }
    // Copied while the menu scene is alive; the menu and character managers are not touched again
    // after the level scene is loaded.
    c.pistols = menu->pistols;
    c.snipers = menu->snipers;
    c.characters = agents->characters;
    c.rifleHealth = Remote("EnemyHealthArmed");
    // Kill rewards are read while the menu's remote store (kept across scenes) answers.
    const auto problems = run->engine().LoadSceneNow(run->engine().SceneIndexOf("Level"));
    if (!problems.empty()) {
        *error = "the level scene does not load: " + problems.front();
        return std::nullopt;
    }
    auto* em = game::EnemyManager::Instance;
    auto* gm = game::GameManager::Instance;
    auto* panel = run->engine().FindObjectOfType<game::ProgressionManager>(true);
    if (!em || !gm || !panel) {
        *error = "the level scene lacks its level manager, game manager or progression panel";
        return std::nullopt;
    }
    c.rewards = panel->items;
    // A level without a player, or a player without a motor, is accepted and simply leaves the
    // list of carried guns empty.
    if (auto* motor = gm->Player ? gm->Player->GetComponent<kit::CharacterMotor>() : nullptr) {
        // The last flag marks snipers that have a holster at their own place in the list: with two
        // holsters, snipers 0 and 1 get it and sniper 2 does not. Pistols are passed with false
        // and never get it.
        auto carry = [&](const std::vector<kit::WeaponDescription>& list, bool sniper) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const kit::BaseGun* gun = list[i].gun.get();
                // An empty slot adds nothing but still uses up its index, so the guns after it
                // keep their match with the holsters.
                if (!gun) continue;
                c.carried.push_back({gun->itemName, gun->Type == kit::WeaponType::Pistol,
                                     gun->Type == kit::WeaponType::Sniper, sniper && i < motor->holsters.size()});
            }
        };
        carry(motor->pistols, false);
        carry(motor->snipers, true);
    }
    for (std::size_t i = 0; i < em->Level.size(); ++i) {
        // The scene is built with the level played only: the others are built to be read.
        em->BuildLevel(static_cast<int>(i));
        // Bound after BuildLevel, so the wave objects read below are the ones it has just built.
        const game::Level& level = em->Level[i];
        LevelPay p;
        p.index = static_cast<int>(i);
        p.boss = level.isBossLevel;
        p.forceGoToMenu = level.forceGoToMenu;
        p.specialWeapon = level.specialWeaponLevel;
        for (std::size_t w = 0; w < level.Waves.size(); ++w) {
            const game::Wave& wave = level.Waves[w];
            // Kills come from the wave's own count and not from the enemies found, so a wave
            // without an object still adds its kills while it pays nothing.
            p.kills += wave.noOfEnemies;
            p.keys += wave.breakableLock ? 1 : 0;
            std::vector<KillPay> pays;
            // The list of wave objects may be shorter than the list of waves or hold empty
            // entries; both are checked before the walk.
            if (w < level.wavesObject.size() && level.wavesObject[w]) CollectPays(*level.wavesObject[w], pays);
            // The wave ends at its kill count: the cheapest enemies are the ones a player may
            // have to kill, so the figure never promises more than the wave pays.
            std::sort(pays.begin(), pays.end(), [](const KillPay& a, const KillPay& b) { return a.coins < b.coins; });
            // Stops at the kill count or at the enemies present, whichever is smaller. A wave that
            // asks for 3 kills among enemies paying 50, 10, 15 and 10 adds 10 + 10 + 15 = 35.
            for (int k = 0; k < wave.noOfEnemies && k < static_cast<int>(pays.size()); ++k) {
                p.pay += pays[static_cast<std::size_t>(k)].coins;
                // The extra is counted for the same cheapest enemies that were added to the pay,
                // 20 coins for each one that allows it.
                p.headshotBonus += pays[static_cast<std::size_t>(k)].headshots ? 20 : 0;
            }
        }
        for (const auto& chapter : gm->chapters) {
            // The place of this level within the chapter. A chapter that starts at index 10 with 5
            // levels covers 10 to 14, so index 12 gives 2 and index 15 falls outside. If ranges
            // overlapped, the last matching chapter would win.
            const int at = p.index - chapter.startingIndexForLevel;
            if (at >= 0 && at < static_cast<int>(chapter.levelDetails.size())) {
                p.chapter = chapter.chapterName;
                p.shownReward = chapter.levelDetails[static_cast<std::size_t>(at)].levelReward;
            }
        }
        c.levels.push_back(p);
    }
    return c;
}

// Looks through pistols, snipers and then characters, so a gun wins over a character of the same
// name. The pointer leads into c and is valid only as long as c lives unchanged; an unknown name
// gives null.
const game::ProgressionItems* ShopItem(const Content& c, const std::string& name) {
    for (const auto* list : {&c.pistols, &c.snipers})
        for (const auto& g : *list)
            if (g.gunName == name) return &g;
    for (const auto& ch : c.characters)
        if (ch.characterName == name) return &ch;
    return nullptr;
}

// The level counts from 0. One past the end gives 0, and so does a negative one, since the cast
// turns it into a huge index. A pistol's damage also depends on its accuracy at that level; other
// guns use the listed damage alone.
int LevelDamage(const game::ProgressionItems& gun, int level) {
    const auto l = static_cast<std::size_t>(level);
    if (l >= gun.gunDamage.size()) return 0;
    if (gun.isPistol && l < gun.accuracyAndZoom.size())
        return static_cast<int>(kit::BaseGun::PistolDamage(gun.gunDamage[l], gun.accuracyAndZoom[l]));
    return Cut(gun.gunDamage[l]);
}

// Walks the campaign level by level, collects the pay and, at each gate, buys one upgrade if the
// coins suffice. Upgrades bought at one gate stay in force at the later ones, so each step depends
// on those before it.
std::vector<GateStep> PlanGates(const Content& c, Favour favour) {
    // What a player who never watches an ad owns: the first pistol (given at the first start)
    // and the sniper the progression panel gives away.
    struct Owned {
        const game::ProgressionItems* gun;
        int level;
        int from;  // UnlockedLevels from which it is owned
    };
    std::vector<Owned> owned;
    if (!c.pistols.empty()) owned.push_back({&c.pistols.front(), 0, 0});
    // The gun comes with clearing its level, so it is owned one count later: with levelToUnlockAt
    // 4 it can be upgraded from UnlockedLevels 5 on.
    for (const auto& s : c.snipers)
        if (s.gunName == game::ProgressionManager::kFreeGun) owned.push_back({&s, 0, s.levelToUnlockAt + 1});

    std::vector<GateStep> steps;
    int earned = 0, spent = 0;
    // Here u is the number of levels completed. The pay of level u - 1 is added before the gate
    // test, so levels without a gate count too. A gate after the last level is skipped, as there
    // is no further level for it to hold back.
    for (std::size_t u = 0; u <= c.levels.size(); ++u) {
        if (u > 0) earned += c.levels[u - 1].pay;
        if (!game::MainMenuManager::IsForcedUpgradeLevel(static_cast<int>(u)) || u >= c.levels.size()) continue;
        GateStep s;
        s.unlockedLevels = static_cast<int>(u);
        s.earned = earned;
        s.held = earned - spent;
        // False for every gun when the favour is neither pistol nor sniper, which leaves the
        // choice below to the cost alone.
        auto favoured = [&](const Owned& o) {
            return (favour == Favour::Pistol && o.gun->isPistol) || (favour == Favour::Sniper && o.gun->isSniper);
        };
        Owned* best = nullptr;
        int bestCost = 0;
        for (auto& o : owned) {
            const int levels = static_cast<int>(o.gun->gunLevels.size());
            // Skips guns not yet owned and guns at the top. With 3 levels, level 2 is the last: 2
            // + 1 >= 3, and there is no price to read for a further step.
            if (o.from > static_cast<int>(u) || o.level + 1 >= levels) continue;
            const int cost = Cut(o.gun->costToUpgrade[static_cast<std::size_t>(o.level)]);
            // The favoured gun while it has steps left; among equals the cheaper step.
            const bool better = !best || (favoured(o) && !favoured(*best)) ||
                                (favoured(o) == favoured(*best) && cost < bestCost);
            // Points into owned, which no longer grows at this stage, so raising the level through
            // this pointer changes the real entry. At equal cost the gun listed first is kept,
            // since only a lower cost replaces it.
            if (better) best = &o, bestCost = cost;
        }
        if (best) {
            s.gun = best->gun->gunName;
            s.cost = bestCost;
            // Levels are stored from 0 but shown from 1, so the step from stored level 0 is
            // displayed as an upgrade to level 2.
            s.toLevel = best->level + 2;
            // A step that costs too much is still recorded with its price, but nothing is spent
            // and the gun stays at its level. The plan then goes on, so the same step can come up
            // again at the next gate.
            s.affordable = bestCost <= s.held;
            if (s.affordable) {
                spent += bestCost;
                ++best->level;
            }
        }
        // Added even when no upgrade is left; the gun name is then empty, which Tables prints as
        // "nothing left".
        steps.push_back(s);
    }
    return steps;
}

// Builds the whole report as one text. The per-level lists of a gun are indexed without a check:
// damage, magazine and accuracy need an entry for each gun level, and the upgrade prices one
// fewer.
std::string Tables(const Content& c) {
    std::ostringstream o;
    auto gunTable = [&](const char* title, const std::vector<game::ProgressionItems>& guns) {
        o << "### " << title << "\n\n";
        for (const auto& g : guns) {
            o << "**" << g.gunName << "**: "
              << (g.levelToUnlockAt < 0 ? std::string("owned from the start")
                                        : "unlocks after level " + std::to_string(g.levelToUnlockAt + 1))
              << (g.comingSoon ? " (coming soon)" : "") << ", price shown " << Cut(g.gunPriceToUnlock) << "\n\n";
            o << "| level | damage | level damage | magazine | " << (g.isSniper ? "zoom" : "accuracy")
              << " | upgrade to next |\n|---|---|---|---|---|---|\n";
            for (std::size_t l = 0; l < g.gunLevels.size(); ++l) {
                o << "| " << l + 1 << " | " << g.gunDamage[l] << " | " << LevelDamage(g, static_cast<int>(l)) << " | "
                  << g.magazineSize[l] << " | " << g.accuracyAndZoom[l] << " | ";
                // A price belongs to the step away from its level, so the last row has none and
                // says "top" instead.
                if (l + 1 < g.gunLevels.size()) o << Cut(g.costToUpgrade[l]);
                else o << "top";
                o << " |\n";
            }
            int total = 0;
            // Adds one price fewer than there are levels: a gun with 4 levels has 3 steps.
            for (std::size_t l = 0; l + 1 < g.gunLevels.size(); ++l) total += Cut(g.costToUpgrade[l]);
            o << "\nAll upgrades: " << total << " coins.\n\n";
        }
    };
    gunTable("Pistols", c.pistols);
    gunTable("Snipers", c.snipers);

    o << "### Characters\n\n| character | unlocks after level |\n|---|---|\n";
    for (const auto& ch : c.characters)
        o << "| " << ch.characterName << " | "
          << (ch.levelToUnlockAt < 0 ? std::string("start") : std::to_string(ch.levelToUnlockAt + 1)) << " |\n";

    o << "\n### Progression rewards\n\n| level cleared | item |\n|---|---|\n";
    for (const auto& r : c.rewards)
        o << "| " << r.levelToUnlockAt + 1 << " | " << (r.isGun ? r.gunName : r.characterName)
          << (r.gunName == game::ProgressionManager::kFreeGun ? " (free)" : "") << " |\n";

    o << "\n### Coins by level\n\n"
         "Level numbers as the player sees them (index + 1). *Pays*: the kills' rewards without "
         "headshots; *headshots*: the most the 20-coin headshot extra can add; *shown*: the reward "
         "the chapter screen announces. *Total* is the running sum of *pays*; *doubled*: the same with "
         "the doubled-reward ad taken on every level.\n\n"
         "| level | chapter | kills | boss | keys | pays | headshots | shown | total | doubled | gate after |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|\n";
    int total = 0;
    for (const auto& l : c.levels) {
        // Added before the row is written, so the total includes the level on that row. Doubling
        // applies to this sum of pays; the headshot extra is in neither figure.
        total += l.pay;
        // The last column asks about index + 1, the number of completed levels once this one is
        // cleared, which is the same value PlanGates tests.
        o << "| " << l.index + 1 << " | " << l.chapter << " | " << l.kills << " | " << (l.boss ? "yes" : "") << " | "
          << (l.keys ? std::to_string(l.keys) : "") << " | " << l.pay << " | " << l.headshotBonus << " | "
          << l.shownReward << " | " << total << " | " << 2 * total << " | "
          << (game::MainMenuManager::IsForcedUpgradeLevel(l.index + 1) ? "yes" : "") << " |\n";
    }

    o << "\n### The forced upgrades without ads\n\n"
         "A player who clears the levels in order, watches no ad and buys only the upgrade each gate "
         "asks for (the cheapest next one of the starting pistol and the free sniper). *Rifleman*: "
         "a rifleman's health at that point (remote health + progress add-on); *shots*: body shots "
         "of the pistol to kill one.\n\n"
         "| before level | earned | held | upgrade | cost | left | rifleman | pistol damage | shots |\n"
         "|---|---|---|---|---|---|---|---|---|\n";
    int pistolLevel = 0;
    for (const auto& s : PlanGates(c)) {
        // Turns the displayed level back into an index: an upgrade to level 2 gives 1. As this
        // runs before the damage is read, the row shows the pistol after the gate's upgrade. Steps
        // for another gun, or ones that can't be paid, leave the pistol as it was.
        if (!c.pistols.empty() && s.affordable && s.gun == c.pistols.front().gunName) pistolLevel = s.toLevel - 1;
        const int health = static_cast<int>(c.rifleHealth) + game::EnemyAI::AddOnHealthFor(s.unlockedLevels, false, false, 0);
        const int damage = c.pistols.empty() ? 0 : LevelDamage(c.pistols.front(), pistolLevel);
        // The shots are rounded up: 100 health against 30 damage gives (100 + 29) / 30 = 4.
        // Without a pistol the damage is 0, and the column shows 0 so that nothing is divided by
        // zero.
        o << "| " << s.unlockedLevels + 1 << " | " << s.earned << " | " << s.held << " | "
          << (s.gun.empty() ? std::string("nothing left") : s.gun + " to " + std::to_string(s.toLevel)) << " | "
          << s.cost << " | " << (s.affordable ? std::to_string(s.held - s.cost) : std::string("short")) << " | "
          << health << " | " << damage << " | " << (damage > 0 ? (health + damage - 1) / damage : 0) << " |\n";
    }

    o << "\n### Margins\n\n"
         "Coins left after the gate's upgrade at the tightest gate, by which owned gun the player "
         "upgrades.\n\n| upgrades | tightest margin | before level |\n|---|---|---|\n";
    for (auto [favour, name] : {std::pair{Favour::Cheapest, "the cheapest next step"},
                                std::pair{Favour::Pistol, "the pistol while it has steps"},
                                std::pair{Favour::Sniper, "the sniper while it has steps"}}) {
        // Each favour gets a full replay from the first level, because a different choice at one
        // gate changes the coins and prices at all later ones.
        const auto steps = PlanGates(c, favour);
        // Points into steps of this pass. Only a strictly smaller margin replaces it, so the
        // earliest gate wins a tie. The margin is negative where the upgrade can't be paid: 50
        // held against a cost of 80 gives -30.
        const GateStep* tightest = nullptr;
        for (const auto& s : steps)
            if (!tightest || s.held - s.cost < tightest->held - tightest->cost) tightest = &s;
        // Without a single gate there is no margin to show, so the row is left out.
        if (!tightest) continue;
        o << "| " << name << " | " << tightest->held - tightest->cost << " | " << tightest->unlockedLevels + 1
          << " |\n";
    }
    int all = 0;
    for (const auto& l : c.levels) all += l.pay;
    o << "\nThe " << c.levels.size() << " levels pay " << all << " coins without ads (" << 2 * all
      << " with the doubled reward on every level).\n";
    return o.str();
}

}  // namespace economy
