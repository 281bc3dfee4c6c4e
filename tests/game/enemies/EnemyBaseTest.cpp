// The shared enemy patterns: progress add-on, remote-tuned health, reward with headshots, the
// damage number's per-hit hide, death bodies, alert spreading.
#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

using game::EnemyAI;
using game::HitType;
using game::MeleeEnemyAI;

// The static function is called straight from a table, with no engine. Its two flags pick the
// column: false and false for the rifle, false and true for the guard, true and true for the
// sniper. The last argument, 40, comes back only in the sniper column at zero or fewer levels; the
// other two columns give 0 there.
TEST(EnemyAddOn, RifleGuardAndSniperColumnsAtTheBandEdges) {
    struct Case {
        int levels, rifle, guard, sniper;
    };
    // Sniper at 0 keeps the authored value (40 here).
    const Case cases[] = {
        {-3, 0, 0, 40},   {0, 0, 0, 40},     {1, 0, 0, 0},       {3, 0, 0, 0},       {4, 16, 30, 0},
        {5, 16, 30, 0},   {7, 16, 30, 0},    {8, 120, 120, 0},   {9, 130, 130, 15},  {11, 130, 130, 15},
        {12, 150, 150, 30}, {18, 165, 165, 45}, {19, 180, 180, 60}, {20, 180, 180, 60}, {21, 190, 190, 70},
        {26, 200, 200, 80}, {29, 210, 210, 90}, {32, 230, 230, 110}, {35, 240, 240, 120}, {38, 250, 250, 130},
        {41, 270, 270, 150}, {42, 300, 300, 180}, {500, 300, 300, 180},
    };
    // Neighbouring rows sit on both sides of a step, so a band moved by one level fails: 7 levels
    // gives the rifle 16 and 8 gives 120. The row for 500 repeats the one for 42, which shows that
    // the last band stays flat. The streamed level count names the failing row.
    for (const Case& c : cases) {
        EXPECT_EQ(EnemyAI::AddOnHealthFor(c.levels, false, false, 40), c.rifle) << "levels " << c.levels;
        EXPECT_EQ(EnemyAI::AddOnHealthFor(c.levels, false, true, 40), c.guard) << "levels " << c.levels;
        EXPECT_EQ(EnemyAI::AddOnHealthFor(c.levels, true, true, 40), c.sniper) << "levels " << c.levels;
    }
}

TEST_F(Arena, StoredProgressSetsTheAddOnAtCreation) {
    // Progress has to be stored before Spawn, because the add-on is taken when the enemy wakes.
    // The last melee enemy below shows this: its add-on is checked with no frame run in between.
    prefs->SetInt("UnlockedLevels", 5);
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
    });
    auto* melee4 = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(4, 0, 0));
    e->Tick(1.0 / 60);
    EXPECT_EQ(rifle->healthAddOn, 16);
    EXPECT_FLOAT_EQ(rifle->Health(), 30 + 16);
    EXPECT_EQ(melee4->healthAddOn, 30);
    // Four levels already gives 16 and 30 in the table of AddOnHealthFor, yet a melee enemy gets 0
    // here and 30 at five levels. Its steps therefore do not line up with that table and need
    // their own check.
    prefs->SetInt("UnlockedLevels", 4);
    auto* melee = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(8, 0, 0));
    EXPECT_EQ(melee->healthAddOn, 0);
}

TEST_F(Arena, RemoteFetchMidFightRefillsToTheNewFullHealthPlusAddOn) {
    // Five levels adds 16 to the rifle and 30 to the melee enemy. With the remote base of 40 the
    // rifle starts at 56, and a hit of 20 leaves 36.
    prefs->SetInt("UnlockedLevels", 5);
    SetRemote("EnemyHealthArmed", 40);
    SetRemote("EnemyHealthMelee", 40);
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
    });
    auto* melee = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(5, 0, 0));
    e->Tick(1.0 / 60);
    EXPECT_FLOAT_EQ(rifle->MaxHealth(), 56);
    rifle->OnHit(MakeHit(20));
    melee->OnHit(MakeHit(20));
    EXPECT_FLOAT_EQ(rifle->Health(), 36);
    // The canvas's filled image shows the share left; its plain frame is left alone.
    auto* bar = rifle->hudCanvas->transform().Find("HealthBar")->gameObject().GetComponent<engine::Image>();
    auto* frame = rifle->hudCanvas->transform().Find("HealthBarFrame")->gameObject().GetComponent<engine::Image>();
    EXPECT_FLOAT_EQ(bar->fillAmount, 36.0f / 56.0f);
    EXPECT_FLOAT_EQ(frame->fillAmount, 1);
    // Both new values go into the store before the event is raised, so the enemies find them when
    // they react. The add-on is kept and the earlier damage of 20 is forgotten: 90 + 16 = 106 for
    // the rifle and 90 + 30 = 120 for the melee enemy.
    SetRemote("EnemyHealthArmed", 90);
    SetRemote("EnemyHealthMelee", 90);
    RaiseFetchComplete();
    EXPECT_FLOAT_EQ(rifle->Health(), 106);
    EXPECT_FLOAT_EQ(rifle->MaxHealth(), 106);
    EXPECT_FLOAT_EQ(bar->fillAmount, 1);
    EXPECT_FLOAT_EQ(melee->Health(), 120);
    EXPECT_FALSE(rifle->isDead);
}

TEST_F(Arena, KillRewardOf99Point9WithTwoHeadshotsPays139) {
    // With 20 coins for each headshot the sum is 99.9 + 40 = 139.9. The payment is a whole number
    // and drops the fraction, so a change to rounding would pay 140 and fail here.
    SetRemote("KillRewardArmed", 99.9);
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
    });
    e->Tick(1.0 / 60);
    // The count is written directly, which keeps this check of the sum apart from how headshots
    // are recognised.
    rifle->headshots = 2;
    rifle->OnHit(MakeHit(1000));
    EXPECT_TRUE(rifle->isDead);
    EXPECT_EQ(spy.reward, 139);
    EXPECT_EQ(spy.killed, 1);
}

TEST_F(Arena, KillingHeadShotThroughTheHeadCountsAHeadshotAndBodyShotDoesNot) {
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
    });
    e->Tick(1.0 / 60);
    // The aim camera says the shot kills whenever the damage takes the health left.
    spy.aim = [rifle] {
        kit::AimReadout r;
        r.hasCamera = true;
        // Health is read each time the aim is asked for, not when the lambda is made. The 15
        // matches the last shot's damage, so the flag is false at 30 and at 25 and turns true once
        // 15 is left.
        r.isKillable = rifle->Health() <= 15;
        return r;
    };
    GameObject* head = rifle->transform().Find("Head") ? &rifle->transform().Find("Head")->gameObject() : nullptr;
    GameObject* body = &rifle->transform().Find("Body")->gameObject();
    ASSERT_TRUE(head);
    // The hit is delivered to the body part's object and not to the enemy's OnHit, so the part
    // that was struck can matter. Health goes 30, 25, 15, 0 over the three shots.
    game::DeliverHit(*head, MakeHit(5));  // a head shot that does not kill
    EXPECT_EQ(rifle->headshots, 0);
    EXPECT_FLOAT_EQ(rifle->Health(), 25);
    game::DeliverHit(*body, MakeHit(10));
    EXPECT_EQ(rifle->headshots, 0);
    game::DeliverHit(*head, MakeHit(15));  // exactly the health left: kills
    EXPECT_TRUE(rifle->isDead);
    // The one headshot shows up in three places: the enemy's own count, the level's count through
    // the spy, and the reward of 100 + 20.
    EXPECT_EQ(rifle->headshots, 1);
    EXPECT_EQ(spy.levelHeadshots, 1);
    EXPECT_EQ(spy.reward, 120);
}

TEST_F(Arena, EachHitSchedulesItsOwnHideOfTheDamageNumber) {
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
        a.isBoss = true;  // keeps it from running off; not needed for the number
    });
    e->Tick(1.0 / 60);
    rifle->OnHit(MakeHit(1));
    auto* number = rifle->damageTaken.get();
    ASSERT_TRUE(number);
    EXPECT_TRUE(number->gameObject().activeSelf());
    EXPECT_EQ(number->text, "1");
    // Two seconds pass between the hits. At 2.9 s the number still shows, and at 3.1 s the first
    // hit's hide takes it away although the second hit is only 1.1 s old. One shared timer
    // restarted by each hit would keep it up until 5 s.
    Run(2.0);
    rifle->OnHit(MakeHit(17.5f));
    // The text shows the latest hit alone, not a running total of 18.5, and it keeps the fraction.
    EXPECT_EQ(number->text, "17.5");
    Run(0.9);
    EXPECT_TRUE(number->gameObject().activeSelf());
    Run(0.2);  // the first hit's hide, 3 s after it
    EXPECT_FALSE(number->gameObject().activeSelf());
}

TEST_F(Arena, KilledBodiesLieWhereTheyFellTwoSecondsLater) {
    auto* standing = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
    });
    auto* rifle = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(5, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P", Vec3(5, 0, 0))};
        a.coverPoint = Point("C", Vec3(5, 0, 0));
    });
    auto* melee = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(-5, 0, 0));
    Run(0.5);
    // Heights are measured from the enemy's own root, so they describe the pose and do not depend
    // on where the root itself is.
    auto height = [](game::BaseCustomAI& ai, const char* bone) {
        return ai.transform().Find(bone)->position().y - ai.transform().position().y;
    };
    const float hipsStanding = height(*standing, "Hips");
    EXPECT_GT(hipsStanding, 0.5f) << "standing or crouched in cover, the hips are well off the ground";
    rifle->OnHit(MakeHit(500));
    melee->OnHit(MakeHit(500));
    Run(2.0);
    // The casts give both pointers the shared base type, which the braced list needs in order to
    // be looped over.
    for (game::BaseCustomAI* dead : {static_cast<game::BaseCustomAI*>(rifle), static_cast<game::BaseCustomAI*>(melee)}) {
        EXPECT_LT(height(*dead, "Hips"), 0.35f) << dead->gameObject().name;
        EXPECT_LT(height(*dead, "Head"), 0.35f) << dead->gameObject().name;
        // The weapon in its hand falls with it or drops free; it never hangs at standing height.
        EXPECT_LT(height(*dead, "RightHand"), 0.6f) << dead->gameObject().name;
    }
    // The unhurt enemy is the control: its hips stay within 0.15 of where they were, so the drop
    // in the others comes from dying and not from time passing.
    EXPECT_NEAR(height(*standing, "Hips"), hipsStanding, 0.15f);
}

TEST_F(Arena, ExplosionKillKeepsTheBodyDynamicOtherKillsMakeItKinematic) {
    auto make = [&](Vec3 at) {
        return Spawn<EnemyAI>("prefabs/enemies/rifle.json", at, [&](EnemyAI& a) {
            a.pathPoints = {Point("P", at)};
            a.coverPoint = Point("C", at);
        });
    };
    auto* blown = make(Vec3(0, 0, 0));
    auto* shot = make(Vec3(5, 0, 0));
    auto* melee = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(-5, 0, 0));
    e->Tick(1.0 / 60);
    blown->OnHit(MakeHit(500, HitType::Explosion));
    shot->OnHit(MakeHit(500));
    melee->OnHit(MakeHit(500, HitType::Explosion));
    // A rifle enemy killed by an explosion stays a moving body, but with its rotation frozen and
    // gravity off. The melee enemy below gets the same hit type and still turns kinematic, so the
    // exception does not cover it.
    auto* rb = blown->GetComponent<engine::Rigidbody>();
    EXPECT_TRUE(blown->isDead);
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_TRUE(rb->freezeRotation);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_TRUE(shot->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_TRUE(melee->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_EQ(spy.killed, 3);
    // Body colliders go dark (the rifle's on its next frame) and the body greys after 1 s.
    Run(1.1);
    for (auto* ai : {static_cast<game::BaseCustomAI*>(shot), static_cast<game::BaseCustomAI*>(melee)}) {
        // Only colliders tagged Enemy must be off. Others found under the enemy are passed over
        // without a check.
        for (auto* c : ai->gameObject().GetComponentsInChildren<engine::Collider>(true))
            if (c->gameObject().CompareTag("Enemy")) {
                EXPECT_FALSE(c->enabled()) << c->gameObject().name;
            }
        EXPECT_EQ(ai->forSkin->texture, "camo_urban");
        EXPECT_FALSE(ai->hudCanvas->activeSelf());
    }
    // The rifle fell out of the hand and is a free body now.
    auto* weapon = shot->weaponToDrop.get();
    ASSERT_TRUE(weapon);
    // The dropped weapon stays a child of the enemy's root, so destroying or hiding that root
    // would take the weapon along, even though its own rigidbody now moves it.
    EXPECT_EQ(weapon->transform().parent(), &shot->transform());
    EXPECT_FALSE(weapon->GetComponent<engine::Rigidbody>()->isKinematic);
}

TEST_F(Arena, AnUnalertedRiflemanThatSpreadsAnAlertAlertsItselfAndItsNeighbours) {
    auto make = [&](Vec3 at) {
        return Spawn<EnemyAI>("prefabs/enemies/rifle.json", at, [&](EnemyAI& a) {
            a.isAlerted = false;
            a.pathPoints = {Point("P", at)};
            a.coverPoint = Point("C", at);
        });
    };
    auto* a = make(Vec3(0, 0, 0));
    auto* near = make(Vec3(10, 0, 0));
    // The neighbours stand 10 and 6 from the caller and this one 75, so the test shows that the
    // alert has a limit without fixing its exact radius.
    auto* far = make(Vec3(0, 0, 75));
    auto* melee = Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(-6, 0, 0));
    Run(0.1);
    a->AlertNearbyEnemies();
    EXPECT_TRUE(a->isAlerted);
    EXPECT_TRUE(near->isAlerted);
    EXPECT_FALSE(far->isAlerted);
    // The melee enemy's body collider is on its root, where the rule looks for it.
    EXPECT_TRUE(melee->isAlerted);
}

}  // namespace
}  // namespace enemytest
