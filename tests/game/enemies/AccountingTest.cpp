// Kills and headshots counted where they belong, through the real level managers, in a fresh
// engine each round (types registered again, as a second run in one process does); and every
// haptic call site gated by the stored "HapticsStatus" the same way.
#include <optional>

#include "game/aiming/CrosshairController.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "kit/CharacterMotor.h"
#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

using game::EnemyAI;
using game::MeleeEnemyAI;

// Kills enemies and triggers haptics in a fresh arena per case, then compares the level managers'
// totals, the enemy's own counter or the trace with a table. The arena's spy first stands in for
// the level's ports; `AddManagers` puts the real managers in its place, so it has to come after
// the spy is provided. Cases that need a new engine call `TearDown` and `SetUp` themselves, which
// leaves pointers into the old engine dangling, so the manager pointers are cleared or assigned
// again each time.
class Accounting : public Arena {
protected:
    // The level scene's managers; they take over the spy's level and report ports.
    void AddManagers() {
        gm = e->CreateObject("GameManager")->AddComponent<game::GameManager>();
        em = e->CreateObject("EnemyManager")->AddComponent<game::EnemyManager>();
    }
    // The aim camera says the shot kills (every shot here is lethal).
    void AimToKill() {
        // Replaces the spy's aim answer with a fixed one, so the enemy finds a killing shot
        // without a real camera in the scene.
        spy.aim = [] {
            kit::AimReadout r;
            r.hasCamera = true;
            r.isKillable = true;
            return r;
        };
    }
    // Finds a hit part by its name under the enemy. A missing part gives null, which the caller
    // asserts on.
    GameObject* Part(game::BaseCustomAI& enemy, const char* name) {
        auto* t = enemy.transform().Find(name);
        return t ? &t->gameObject() : nullptr;
    }
    game::GameManager* gm = nullptr;
    game::EnemyManager* em = nullptr;
};

// Level totals and the enemy's own counter are kept apart because they can differ: a headshot with
// no level manager raises just the enemy's. The reward is 100 for a body kill and 120 for a head
// kill.
struct Counts {
    int kills, levelHeadshots, enemyHeadshots, reward;
};

TEST_F(Accounting, KillsAndHeadshotsLandOnceInEveryRound) {
    enum class Way { BodyShot, HeadShot, MeleeHeadShot, PlainCharacter, NoLevelManager };
    struct Case {
        const char* what;
        Way way;
        Counts expected;
    };
    // The last two rows mark the limits. A plain character counts as a kill but pays nothing, and
    // without a level manager the enemy still notes its headshot while the spy stays at zero.
    const Case cases[] = {
        {"body-shot kill", Way::BodyShot, {1, 0, 0, 100}},
        {"head-shot kill", Way::HeadShot, {1, 1, 1, 120}},
        {"melee head-shot kill", Way::MeleeHeadShot, {1, 1, 1, 120}},
        {"a kill through a plain character health", Way::PlainCharacter, {1, 0, 0, 0}},
        {"a scene without a level manager", Way::NoLevelManager, {0, 0, 1, 0}},
    };
    // The second round repeats the whole table, so counts or handlers left over from the first
    // would show as doubled numbers.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            // The very first case uses the arena the test framework has already set up. Comparing
            // addresses works because the loop variable is a reference into the table.
            if (round > 0 || &c != &cases[0]) {
                TearDown();
                SetUp();
            }
            // A fresh spy has zero counts and no aim answer left from the case before, and it must
            // be provided again because the engine is new.
            spy = LevelSpy{};
            spy.ProvideTo(*e);
            if (c.way == Way::NoLevelManager) {
                // Both ports go, so the kill and the headshot have no receiver at level scope.
                e->Withdraw<game::EnemyReportPort>();
                e->Withdraw<kit::LevelPort>();
            } else {
                AddManagers();
            }
            game::BaseCustomAI* enemy = nullptr;
            if (c.way == Way::MeleeHeadShot) {
                enemy = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(0, 0, 0));
            } else if (c.way != Way::PlainCharacter) {
                enemy = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
                    // The path and the cover both lie on the spawn point, so the rifleman has
                    // nowhere else to go before the hit.
                    a.pathPoints = {Point("P", Vec3(0, 0, 0))};
                    a.coverPoint = Point("C", Vec3(0, 0, 0));
                });
            }
            // One frame lets the new objects start before the hit arrives.
            e->Tick(1.0 / 60);
            game::Hit lethal = MakeHit(100000);
            if (enemy) {
                AimToKill();
                // Whatever is not a body shot aims at the head, the case without a level manager
                // included, which is why that row expects one enemy headshot.
                GameObject* part = Part(*enemy, c.way == Way::BodyShot ? "Body" : "Head");
                ASSERT_TRUE(part) << c.what;
                game::DeliverHit(*part, lethal);
                EXPECT_TRUE(enemy->isDead) << c.what;
            } else {
                auto* soldier = e->CreateObject("Soldier");
                // The motor is added before the health, which takes its motor when it awakes.
                soldier->AddComponent<kit::CharacterMotor>();
                soldier->AddComponent<kit::CharacterHealth>()->Deal(lethal.Damage);
            }
            Run(0.1);  // the kill sequence starts
            const std::string what = std::string(c.what) + " (round " + std::to_string(round + 1) + ")";
            // The managers' totals are read where they exist, otherwise the spy's, so one
            // comparison serves all rows.
            const Counts got{em ? em->totalKills : spy.killed, em ? em->totalHeadshots : spy.levelHeadshots,
                             enemy ? enemy->headshots : 0, em ? em->reward : spy.reward};
            EXPECT_EQ(got.kills, c.expected.kills) << what;
            EXPECT_EQ(got.levelHeadshots, c.expected.levelHeadshots) << what;
            EXPECT_EQ(got.enemyHeadshots, c.expected.enemyHeadshots) << what;
            EXPECT_EQ(got.reward, c.expected.reward) << what;
            em = nullptr;
            gm = nullptr;
        }
        game::RegisterEnemyTypes();  // registering again changes no wiring
    }
}

// ---- haptics ----

TEST_F(Accounting, EveryHapticCallSiteFollowsTheStoredSwitch) {
    enum class Site { PlayerHit, PlayerDeath, MeleeStun, PlayerShot, WaveEnd };
    struct SiteCase {
        const char* what;
        Site site;
        const char* preset;
        int pulsesWhenOn;
    };
    const SiteCase sites[] = {
        {"a hit on the player", Site::PlayerHit, "SoftImpact", 1},
        {"the player's death", Site::PlayerDeath, "RigidImpact", 1},
        // The stun's own pulse and the blow's on the player.
        {"the melee stun", Site::MeleeStun, "SoftImpact", 2},
        {"a player shot", Site::PlayerShot, "LightImpact", 1},
        {"a level step", Site::WaveEnd, "Success", 1},
    };
    // An empty value stands for a key that was never stored. Together with 0 and 2 it must give no
    // pulse: the switch counts as on for exactly 1.
    const std::optional<int> stored[] = {std::nullopt, 0, 1, 2};
    bool first = true;
    for (const SiteCase& s : sites) {
        for (std::optional<int> status : stored) {
            if (!first) {
                TearDown();
                SetUp();
            }
            first = false;
            AddManagers();
            if (status) prefs->SetInt("HapticsStatus", *status);
            e->Tick(1.0 / 60);
            e->trace().KeepInMemory(true);
            // Drops what start-up recorded, so the count begins with the call under test.
            e->trace().ClearRecords();
            switch (s.site) {
                case Site::PlayerHit: playerHealth->Deal(1); break;
                case Site::PlayerDeath:
                    // The arena's player gets a motor just for this site. The extra tick lets it
                    // start, and the records are cleared again before the blow.
                    player->AddComponent<kit::CharacterMotor>();
                    e->Tick(1.0 / 60);
                    e->trace().ClearRecords();
                    playerHealth->Awake();  // takes the motor it now has
                    // Deals exactly the health that is left, the smallest damage that kills.
                    playerHealth->Deal(playerHealth->Health);
                    break;
                case Site::MeleeStun: Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(0, 0, 2))->StunOn(); break;
                case Site::PlayerShot: {
                    auto* crosshair = e->CreateObject("Crosshair")->AddComponent<game::CrosshairController>();
                    // Calls the crosshair directly with no gun object, so the pulse must not
                    // depend on one.
                    crosshair->PlayerShot({nullptr, false});
                    break;
                }
                case Site::WaveEnd: game::level::Haptic(*e, engine::HapticPreset::Success); break;
            }
            int pulses = 0;
            // Counts just the preset that belongs to the site; pulses of another kind that go with
            // the same event do not disturb the number.
            for (auto& r : e->trace().Records())
                if (r.value("kind", "") == "haptic" && r.value("preset", "") == s.preset) ++pulses;
            const std::string what = std::string(s.what) + ", HapticsStatus " +
                                     (status ? std::to_string(*status) : std::string("never stored"));
            // An empty optional does not compare equal to 1, so the never-stored case needs no
            // branch of its own.
            EXPECT_EQ(pulses, status == 1 ? s.pulsesWhenOn : 0) << what;
        }
    }
}

}  // namespace
}  // namespace enemytest
