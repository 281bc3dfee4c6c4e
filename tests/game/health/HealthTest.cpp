// The player's exposure rule and its remote tuning, world-space health bars, the health
// pick-up, and the game's answers to the kit (gun records from saved items).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/enemies/EnemyAI.h"
#include "game/health/HealthTypes.h"
#include "game/health/PlayerHealth.h"
#include "game/health/PowerUps.h"
#include "game/health/WorldSpaceHealth.h"
#include "game/progression/ProgressionItems.h"
#include "kit/BaseGun.h"
#include "kit/CharacterMotor.h"
#include "game/level/GameManager.h"
#include "kit/Ports.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"
#include "tests/support/EngineWithStorage.h"

namespace fs = std::filesystem;
using QuillmoorMonetization::AdsManagement::RemoteConfigManager;

namespace {

// Every test steps the engine by this fixed amount, so frame counts convert directly to seconds:
// 294 frames are 4.9 s and 60 frames are 1 s.
constexpr double kFrame = 1.0 / 60;

// Gives each test its own engine, storage directory and tagged player with a motor. Tests add only
// the components they need, then advance time through Frames or AimFor, so nothing depends on the
// wall clock.
class HealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        game::RegisterHealthTypes();
        run = std::make_unique<testsupport::EngineWithStorage>(engine::EngineOptions{}, "qm-health");
        e = run->e.get();
        dir = run->dir.Path();
        player = e->CreateObject("Player");
        player->tag = "Player";
        motor = player->AddComponent<kit::CharacterMotor>();
    }
    void TearDown() override {
        // Destroying the run leaves e, player and motor dangling, so nothing may use them after
        // this. The remote config state is static and outlives the engine; without the reset, one
        // test's state would carry into the next.
        run.reset();
        RemoteConfigManager::ResetState();
    }
    // The level scene's manager answers the kit's gun records.
    void AddGameManager() { e->CreateObject("GameManager")->AddComponent<game::GameManager>(); }
    // Health is set after the component is added, so tests start from 1000 whatever its defaults
    // are. Remote values, where a test stores them, still replace these numbers on the first
    // frame.
    game::PlayerHealth* AddPlayerHealth() {
        auto* h = player->AddComponent<game::PlayerHealth>();
        h->Health = h->MaxHealth = 1000;
        return h;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e->Tick(kFrame);
    }
    // Aims for `frames`, recording whether the player could be hurt at any frame.
    bool AimFor(int frames, game::PlayerHealth& h) {
        // The motor is left aiming on return. Two calls in a row therefore make one continuous
        // aim, and a test that wants cover in between must lower the aim itself.
        motor->SetAiming(true);
        bool everExposed = false;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            // Sampled after each tick and latched, so an exposure lasting a single frame is still
            // reported at the end.
            everExposed = everExposed || h.IsTakingDamage;
        }
        return everExposed;
    }
    // Texts come back in trace order, so back() is the newest message at that level. The list may
    // be empty, so callers check that before using back().
    std::vector<std::string> Logs(const std::string& level) {
        std::vector<std::string> out;
        for (auto& r : e->trace().Records())
            if (r["kind"] == "log" && r["level"] == level) out.push_back(r["text"]);
        return out;
    }

    // Owns the engine; the raw pointers below only borrow from it.
    std::unique_ptr<testsupport::EngineWithStorage> run;
    engine::Engine* e = nullptr;
    fs::path dir;
    engine::GameObject* player = nullptr;
    kit::CharacterMotor* motor = nullptr;
};

TEST_F(HealthTest, ExposureWithTheResetSwitchOnNeverHurtsShortAims) {
    auto* h = AddPlayerHealth();
    h->damageAfterCover = 5;
    h->resetAlertTimeAfterExposed = true;
    EXPECT_FALSE(AimFor(294, *h));  // 4.9 s
    motor->SetAiming(false);
    // The meter is cleared by a tick spent in cover, not by the SetAiming call. Without the reset,
    // the second 4.9 s aim would bring the total to 9.8 s, well past the limit of 5.
    Frames(1);
    EXPECT_FLOAT_EQ(h->inCoverTime, 0);
    EXPECT_FALSE(AimFor(294, *h));
    // A hit now does nothing.
    kit::DeliverHit(*player, kit::Hit{.Damage = 50});
    EXPECT_FLOAT_EQ(h->Health, 1000);
    EXPECT_TRUE(h->invulnerable);
}

TEST_F(HealthTest, ExposureWithTheResetSwitchOffKeepsTheMeterBetweenAims) {
    auto* h = AddPlayerHealth();
    h->damageAfterCover = 5;
    h->resetAlertTimeAfterExposed = false;
    EXPECT_FALSE(AimFor(294, *h));
    motor->SetAiming(false);
    // Half a second in cover shows that the meter neither drains nor grows while the player is
    // down.
    Frames(30);
    EXPECT_NEAR(h->inCoverTime, 4.9f, 1e-3);
    EXPECT_FALSE(h->IsTakingDamage);  // in cover: safe even with the meter nearly full
    // The meter goes from 4.9 to about 4.967 here, still under 5. The next four frames take it to
    // about 5.033, which crosses the limit.
    EXPECT_FALSE(AimFor(4, *h));      // 0.07 s into the second aim
    EXPECT_TRUE(AimFor(4, *h));       // 0.13 s: exposed
    kit::DeliverHit(*player, kit::Hit{.Damage = 50});
    EXPECT_FLOAT_EQ(h->Health, 950);
    EXPECT_FALSE(h->invulnerable);
}

TEST_F(HealthTest, TheAlertMeterAndThePictures) {
    auto* h = AddPlayerHealth();
    h->damageAfterCover = 2;
    auto* fill = e->CreateObject("AlertFill")->AddComponent<engine::Image>();
    auto* frame = e->CreateObject("Alert")->AddComponent<engine::Image>();
    auto* target = e->CreateObject("TargetImage");
    h->alertFill = fill;
    h->alert = frame;
    h->targetImage = target;
    Frames(1);
    EXPECT_FALSE(frame->gameObject().activeSelf());
    EXPECT_TRUE(target->activeSelf());  // shown in cover outside boss levels
    // One second of aiming against a limit of 2 fills half the meter, hence the 0.5 expected
    // below.
    AimFor(60, *h);
    EXPECT_TRUE(frame->gameObject().activeSelf());
    EXPECT_FALSE(target->activeSelf());
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f);
}

TEST_F(HealthTest, RemoteValuesTuneThePlayerAndALateFetchRefillsIt) {
    auto* store = e->CreateObject("Remote")->AddComponent<RemoteData>();
    store->AddOrUpdateValue("PlayerHealth", std::make_shared<DoubleValue>(600));
    store->AddOrUpdateValue("AlertTimer", std::make_shared<DoubleValue>(3));
    store->AddOrUpdateValue("ResetAlertTimeAfterExposed", std::make_shared<BooleanValue>(true));
    auto* h = AddPlayerHealth();
    // The stored values reach the component during this first frame, replacing the 1000 set by the
    // helper.
    Frames(1);
    EXPECT_FLOAT_EQ(h->Health, 600);
    EXPECT_FLOAT_EQ(h->MaxHealth, 600);
    EXPECT_FLOAT_EQ(h->damageAfterCover, 3);
    EXPECT_TRUE(h->resetAlertTimeAfterExposed);

    // Lowered well below the maximum, so the check can tell a full refill from a change to
    // MaxHealth alone.
    h->Health = 120;
    store->AddOrUpdateValue("PlayerHealth", std::make_shared<DoubleValue>(800));
    // No frame runs between the raise and the checks, so the listener has to apply the values
    // during the call itself.
    RemoteConfigManager::onRemoteFetchComplete.Raise();
    EXPECT_FLOAT_EQ(h->Health, 800);
    EXPECT_FLOAT_EQ(h->MaxHealth, 800);

    // A health of 0 would kill the player on arrival: refused.
    store->AddOrUpdateValue("PlayerHealth", std::make_shared<DoubleValue>(0));
    RemoteConfigManager::onRemoteFetchComplete.Raise();
    EXPECT_FLOAT_EQ(h->Health, 800);
    auto warnings = Logs("warning");
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("\"PlayerHealth\""), std::string::npos) << warnings.back();

    h->SetEnabled(false);  // no longer listening
    store->AddOrUpdateValue("PlayerHealth", std::make_shared<DoubleValue>(900));
    RemoteConfigManager::onRemoteFetchComplete.Raise();
    EXPECT_FLOAT_EQ(h->MaxHealth, 800);

    // Nor does a late fetch bring a dead player back.
    h->SetEnabled(true);
    // Set by hand because the player is not aiming here. The damage of 5000 exceeds both the 800
    // in use and the 900 now stored, so the hit kills either way.
    h->IsTakingDamage = true;
    h->Deal(5000);
    ASSERT_TRUE(h->isDead);
    RemoteConfigManager::onRemoteFetchComplete.Raise();
    EXPECT_FLOAT_EQ(h->Health, 0);
}

TEST_F(HealthTest, HealingCapsAtTheMaximum) {
    auto* h = AddPlayerHealth();
    h->MaxHealth = 600;
    h->Health = 480;
    // 480 + 500 would be 980; the maximum of 600 cuts it off.
    h->Heal(500);
    EXPECT_FLOAT_EQ(h->Health, 600);
}

TEST_F(HealthTest, APickUpHealsThePlayerOnlyAndDisappears) {
    auto* h = AddPlayerHealth();
    h->Health = 300;
    auto* pickup = e->CreateObject("MedKit");
    auto* pu = pickup->AddComponent<game::PowerUps>();

    auto* enemy = e->CreateObject("Enemy");
    enemy->tag = "Enemy";
    auto* enemyHealth = enemy->AddComponent<kit::CharacterHealth>();
    enemyHealth->Health = 50;
    // The trigger handler is called directly, so no physics step is needed. The enemy goes first
    // because the pick-up must still be active for the player afterwards.
    pu->OnTriggerEnter(*enemy->AddComponent<engine::CapsuleCollider>());
    EXPECT_TRUE(pickup->activeSelf());
    EXPECT_FLOAT_EQ(enemyHealth->Health, 50);

    // The collider sits on a child that has no health of its own, so the pick-up has to find
    // PlayerHealth on the parent. The health then rises from 300 to 500.
    auto* playerBody = e->CreateObject("Body", &player->transform());
    playerBody->tag = "Player";
    pu->OnTriggerEnter(*playerBody->AddComponent<engine::CapsuleCollider>());
    EXPECT_FALSE(pickup->activeSelf());
    EXPECT_FLOAT_EQ(h->Health, 500);
}

TEST_F(HealthTest, WorldSpaceBarsMoveInUnscaledTime) {
    auto* enemy = e->CreateObject("Enemy");
    auto* h = enemy->AddComponent<game::WorldSpaceHealth>();
    auto* bar = e->CreateObject("Bar")->AddComponent<engine::Image>();
    auto* fast = e->CreateObject("FastBar")->AddComponent<engine::Image>();
    auto* text = e->CreateObject("Text")->AddComponent<engine::Text>();
    h->HealthImage = bar;
    h->healthImageTwo = fast;
    h->healthText = &text->gameObject();
    h->Health = 50;
    // With scaled time stopped, bars driven by scaled time would not move at all.
    e->SetTimeScale(0);
    Frames(1);
    // Each frame a bar covers a share of its remaining distance to the target of 0.5: 5/60 for the
    // slow one, giving about 0.958, and 50/60 for the fast one, giving about 0.583.
    EXPECT_NEAR(bar->fillAmount, 1 - 0.5f * 5 / 60.0f, 1e-4);
    EXPECT_NEAR(fast->fillAmount, 1 - 0.5f * 50 / 60.0f, 1e-4);
    EXPECT_EQ(text->text, "50");
    h->Health = 0;
    // The fast bar keeps a sixth of its distance per frame: 0.583, 0.097, 0.016, 0.0027. Death
    // waits for this bar, not for Health reaching 0.
    Frames(3);
    EXPECT_FALSE(h->isDead);  // the fast bar is nearly empty
    Frames(120);
    EXPECT_TRUE(h->isDead);  // and now it ran out
    Frames(1);
    // Easing alone would leave roughly 0.00002 here, so an exact 0 means the bar is set to empty
    // once the enemy is dead.
    EXPECT_FLOAT_EQ(bar->fillAmount, 0);
    EXPECT_EQ(text->text, "0");
}

// ---- gun records ----

game::ProgressionItems Pistol(const std::string& name, bool selected) {
    game::ProgressionItems item;
    item.isGun = item.isPistol = true;
    item.gunName = name;
    item.isSelected = selected;
    // Level 1 selects the second entry of the stat lists below: magazine 12.5, accuracy 2.5 and
    // damage 40.
    item.gunUpgradedLevel = 1;
    item.gunLevels = {0, 0, 0};
    item.magazineSize = {10, 12.5f, 14};
    item.accuracyAndZoom = {1, 2.5f, 3};
    item.gunDamage = {30, 40, 50};
    item.costToUpgrade = {100, 200, 0};
    return item;
}

TEST_F(HealthTest, GunsTakeTheirStatsFromTheirSavedRecords) {
    // Must exist before any gun is enabled, since it supplies the records the guns ask for.
    AddGameManager();
    Pistol("Glock", true).SaveDataToFile(*e);
    auto* gun = e->CreateObject("Glock")->AddComponent<kit::BaseGun>();  // no item name: unchanged
    EXPECT_FLOAT_EQ(gun->Damage, 35);
    // A gun looks up its record when it is enabled, so the name has to be set while it is off. The
    // magazine size of 12.5 arrives as the whole number 12.
    gun->SetEnabled(false);
    gun->itemName = "Glock";
    gun->SetEnabled(true);
    EXPECT_FLOAT_EQ(gun->Damage, 50);  // 40 + round(40 × 2.5 ÷ 10)
    EXPECT_EQ(gun->magazineSize, 12);
    EXPECT_EQ(gun->loadedBullets, 12);

    // A record that cannot be read leaves the scene's values, and says which file.
    std::ofstream(dir / "Broken_ProgressionData.json") << "{not json";
    auto* broken = e->CreateObject("Broken")->AddComponent<kit::BaseGun>();
    broken->SetEnabled(false);
    broken->itemName = "Broken";
    broken->SetEnabled(true);
    EXPECT_FLOAT_EQ(broken->Damage, 35);
    auto errors = Logs("error");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Broken_ProgressionData.json"), std::string::npos) << errors.back();
}

TEST_F(HealthTest, TheMotorEquipsTheLastSelectedPistol) {
    AddGameManager();
    Pistol("A", false).SaveDataToFile(*e);
    Pistol("B", true).SaveDataToFile(*e);
    Pistol("C", true).SaveDataToFile(*e);
    auto* p2 = e->CreateObject("P2");
    p2->tag = "Player";
    auto* m = p2->AddComponent<kit::CharacterMotor>();
    // A is saved but not selected, B and C are both selected, and D has no record at all.
    for (const char* name : {"A", "B", "C", "D"}) {
        auto* g = e->CreateObject(name, &p2->transform());
        auto* gun = g->AddComponent<kit::BaseGun>();
        gun->itemName = name;
        m->pistols.push_back({g, gun});
    }
    // The motor chooses its weapon on the first frame, after the list has been filled.
    Frames(1);
    EXPECT_EQ(m->activeSet, kit::WeaponSet::Pistol);
    EXPECT_EQ(m->activeIndex, 2);
    EXPECT_TRUE(m->pistols[2].item->activeSelf());
    // B is marked selected too, yet stays hidden: the later entry wins and only one of the two is
    // shown.
    EXPECT_FALSE(m->pistols[1].item->activeSelf());
}

}  // namespace

namespace {

TEST_F(HealthTest, AKillingHeadshotCountsOnceOnTheEnemy) {
    auto* enemy = e->CreateObject("Rifleman");
    enemy->tag = "Enemy";
    auto* ai = enemy->AddComponent<game::EnemyAI>();
    auto* target = enemy->GetComponent<kit::EnemyTarget>();
    // The cast yields the EnemyTarget part of the behaviour, so the comparison holds even if that
    // base lies at a different address from the EnemyAI object.
    ASSERT_EQ(target, static_cast<kit::EnemyTarget*>(ai)) << "the body parts find the enemy behaviour";
    EXPECT_FALSE(target->IsRocketEnemy());
    target->CountKillingHeadshot();
    EXPECT_EQ(ai->headshots, 1);
    game::RegisterHealthTypes();  // registering again changes nothing
    // If the second registration had added another handler, this call would raise the count from 1
    // to 3 instead of 2.
    target->CountKillingHeadshot();
    EXPECT_EQ(ai->headshots, 2);
}

}  // namespace
