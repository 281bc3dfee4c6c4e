// Shots, hits and the bullet camera: the gun's hit record and slow-motion decision, the
// bullet's flight, body-part headshots, the motor's hit intake and the character health's
// damage step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "kit/BaseGun.h"
#include "kit/BodyPartHealth.h"
#include "kit/CharacterEffects.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/HitEffect.h"
#include "kit/Kit.h"
#include "kit/Projectile.h"
#include "kit/ThirdPersonCamera.h"
#include "kit/ThirdPersonInput.h"
#include "tests/support/KitPorts.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Fires shots and delivers hits in a real engine with a fake game behind the kit's ports, then
// checks what arrived. A test builds a fresh rig, sets the aim flags or gun values, fires, and
// reads the outcome from the target's hit log, the trace records, the time scale or the fake
// game's counters. Time moves only when the engine is ticked, one sixtieth of a second at a time,
// so durations are written as frame counts. With no bullet prefab the hit lands inside the firing
// call; with one, frames must run until the bullet arrives. The body-part and player rigs extend
// the basic rig with health and the components that react to a hit.
constexpr double kFrame = 1.0 / 60;

/// An enemy behaviour as the body parts see it.
class EnemyStub : public engine::Component, public kit::EnemyTarget {
public:
    // Kept apart from the level's own headshot count in the fake game, so a test can tell whether
    // both were told.
    int headshots = 0;
    bool rocket = false;
    bool IsRocketEnemy() const override { return rocket; }
    void CountKillingHeadshot() override { ++headshots; }
};

/// Counts the hits an object receives.
class HitLog : public engine::Component, public engine::Receiver<kit::Hit> {
public:
    // Holds copies in order of arrival. On the target it also catches hits that a body part
    // forwards to its owner.
    std::vector<kit::Hit> hits;
    void Receive(const kit::Hit& hit) override { hits.push_back(hit); }
};

/// An engine with physics, a preference store, and a player with a gun facing +z at a target
/// 20 m away. The aim camera's flags come from `aim`.
struct ShotRig {
    // Declared first because dir is taken from it and because members are destroyed in reverse
    // order: the directory object outlives the engine whose storage is opened in it.
    testsupport::TempDir tempDir{"qm-shots"};
    fs::path dir = tempDir.Path();
    // Must be declared before game, which is constructed from *e.
    std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>(engine::EngineOptions{.contentDir = QM_CONTENT_DIR});
    // The game's side of the kit's ports.
    std::unique_ptr<testsupport::FakeGame> game = std::make_unique<testsupport::FakeGame>(*e);
    // These raw pointers refer to objects and components made through the engine. The rig never
    // deletes them, and they must not be used once the engine or the object is gone.
    engine::GameObject* player = nullptr;
    kit::CharacterMotor* motor = nullptr;
    kit::BaseGun* gun = nullptr;
    engine::GameObject* target = nullptr;
    HitLog* targetLog = nullptr;
    // These references reach into the fake game, so game has to be declared above them and they
    // are dead after game.reset(). Writing rig.aim changes what the gun reads when it fires, with
    // no need to pass it in.
    kit::AimReadout& aim = game->aim;
    int& enemiesLeft = game->enemiesLeft;
    bool& lastWave = game->lastWave;
    std::vector<bool>& controlsShown = game->controlsShown;
    std::vector<std::string>& spawned = game->spawned;

    // The argument stands for the player's progress: 0 is the very first level, where the bullet
    // camera must stay off. The default of 5 is neither that nor the boss level's 13.
    explicit ShotRig(int unlockedLevels = 5) {
        engine::Log::SetConsole(false);
        kit::RegisterKitTypes();
        engine::RegisterRenderTypes();
        // With three enemies left, the end-of-wave and end-of-level rules stay out of play unless
        // a test lowers the count to 1.
        enemiesLeft = 3;
        // Turned on before anything is fired, since Records() reads back what the trace has kept.
        e->trace().KeepInMemory(true);
        e->AddSubsystem<engine::PhysicsSystem>(*e);
        e->AddSubsystem<engine::DeviceServices>(*e);
        std::string error;
        auto storage = engine::Storage::Open(dir, &e->trace(), &error);
        EXPECT_TRUE(storage) << error;
        e->AddSubsystem<engine::Storage>(std::move(*storage));
        // The gun's slow-motion decision depends on this count, and the rig hands it over through
        // the stored preference, before the gun exists.
        Prefs().SetInt("UnlockedLevels", unlockedLevels);

        player = e->CreateObject("Player");
        player->tag = "Player";
        // Gives the shooter a body of its own, so that a test can show a shot is not stopped by
        // it.
        player->AddComponent<engine::CapsuleCollider>();
        motor = player->AddComponent<kit::CharacterMotor>();
        auto* gunObject = e->CreateObject("Pistol", &player->transform());
        // The muzzle shares x and y with the target's centre, so an unspread shot runs straight
        // along +z. From z 0.5 to the box's near face at 19.5 is 19 m, the distance the bullet
        // tests count on.
        gunObject->transform().SetPosition({0, 1.5f, 0.5f});
        gun = gunObject->AddComponent<kit::BaseGun>();
        // The gun takes the damage multiplier and the bloom from this motor.
        gun->Character = motor;
        // No muzzle flash is spawned, so the spawned list holds just the effects a test is about
        // and can be compared whole.
        gun->muzzleEffect.clear();

        target = e->CreateObject("Enemy");
        target->tag = "Enemy";
        target->transform().SetPosition({0, 1.5f, 20});
        // The default box is 1 m on a side: centred at z 20, it has its near face at 19.5.
        target->AddComponent<engine::BoxCollider>();
        targetLog = target->AddComponent<HitLog>();
        aim.hasCamera = true;
        aim.HitPoint = {0, 1.5f, 20};
        e->Tick(kFrame);  // colliders enter the world
    }
    // The game goes first because it was built on the engine and must not outlast it. Resetting
    // the engine here also ends its storage before the temporary directory is destroyed.
    ~ShotRig() {
        game.reset();
        e.reset();
    }
    // Works only once the constructor has added the storage subsystem.
    engine::Prefs& Prefs() { return e->Get<engine::Storage>()->prefs(); }
    // Switches the gun from immediate hits to a flying bullet. A failed assertion leaves this
    // function only, so the calling test runs on after it.
    void UseBullet(const std::string& prefab) {
        std::string error;
        gun->Bullet.path = prefab;
        gun->Bullet.def = e->LoadPrefab(prefab, &error);
        ASSERT_TRUE(gun->Bullet) << error;
    }
    // Counts real frames, not game time: under slow motion n frames advance the game by n/60 s
    // times the time scale.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e->Tick(kFrame);
    }
    // Returns copies, so the result stays valid while later frames add to the trace. A record
    // without a kind reads as an empty string and is left out unless that is what was asked for.
    std::vector<engine::Json> Records(const std::string& kind) const {
        std::vector<engine::Json> out;
        for (const auto& r : e->trace().Records())
            if (r.value("kind", "") == kind) out.push_back(r);
        return out;
    }
};

// Fist and Machete have no hit type of their own in this mapping and come out as Pistol. The rest
// of the record is checked for each gun too: damage is 40 x 1.5 = 60, and the reaction delay is
// the gun's response wait time.
TEST(BaseGun, HitTypeFollowsTheGunType) {
    struct Case {
        kit::WeaponType gun;
        kit::HitType hit;
    };
    for (Case c : {Case{kit::WeaponType::Pistol, kit::HitType::Pistol}, Case{kit::WeaponType::Rifle, kit::HitType::Rifle},
                   Case{kit::WeaponType::Shotgun, kit::HitType::Shotgun}, Case{kit::WeaponType::Sniper, kit::HitType::Sniper},
                   Case{kit::WeaponType::Fist, kit::HitType::Pistol}, Case{kit::WeaponType::Machete, kit::HitType::Pistol}}) {
        ShotRig rig;
        rig.gun->Type = c.gun;
        rig.gun->Damage = 40;
        rig.motor->DamageMultiplier = 1.5f;
        rig.gun->DamageResponseWaitTime = 0.25f;
        // Fire() takes its aim point from the game, here the target's centre, where FireAt() is
        // given one.
        rig.gun->Fire();
        const std::string name(engine::EnumName(c.gun));
        // No bullet: the hit is delivered at once.
        ASSERT_EQ(rig.targetLog->hits.size(), 1u) << name;
        const kit::Hit& hit = rig.targetLog->hits[0];
        EXPECT_EQ(hit.Type, c.hit) << name;
        EXPECT_FLOAT_EQ(hit.Damage, 60) << name;
        EXPECT_FLOAT_EQ(hit.ReactionDelay, 0.25f) << name;
        EXPECT_EQ(hit.Attacker.get(), rig.player) << name;
        EXPECT_EQ(hit.Target.get(), rig.target) << name;
        // The normal points back at the shooter, against the shot's direction.
        EXPECT_NEAR(hit.Normal.z, -1, 1e-4) << name;
        EXPECT_NEAR(hit.Position.z, 19.5f, 1e-3) << name;  // the box's near face
    }
}

// Attacker and source both name the character, not the object "Pistol" that holds the gun. The
// damage stays at 120 because the motor's multiplier is left alone.
TEST(BaseGun, EveryDeliveredHitIsTraced) {
    ShotRig rig;
    rig.gun->Type = kit::WeaponType::Sniper;
    rig.gun->Damage = 120;
    rig.gun->Fire();
    auto hits = rig.Records("hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["target"], "Enemy");
    EXPECT_EQ(hits[0]["target_tag"], "Enemy");
    EXPECT_EQ(hits[0]["attacker"], "Player");
    EXPECT_EQ(hits[0]["source"], "Player");
    EXPECT_EQ(hits[0]["damage"], 120.0);
    EXPECT_EQ(hits[0]["type"], "Sniper");
}

// The shooter's cover is told from other walls by how far it stands straight ahead. Walls with
// their near face at 0.6 m and 1.45 m are passed over, and one at 2.1 m is struck, so the reach
// must lie between the last two.
TEST(BaseGun, AScopedShotPassesOverTheShootersOwnCoverButNotTheEnemysCover) {
    struct Case {
        const char* what;
        engine::Vec3 aimPoint;
        float ownCoverZ;  // centre of the 3 m wide wall in front of the shooter (0.6 m deep)
        // Name of the object the hit must report as its target.
        const char* struck;
    };
    const Case cases[] = {
        {"at the enemy's head over the cover", {0, 1.5f, 20}, 0.9f, "Enemy"},
        {"low, into the enemy's cover", {0, 0.6f, 18.5f}, 0.9f, "EnemyCover"},
        // The shot meets the wall 1.8 m from the shooter, far to its side; the wall's face is
        // 1.45 m straight ahead: still the cover it rises from.
        {"sideways across a wide wall it stands behind", {15, 0.6f, 18.5f}, 1.75f, "SideCover"},
        {"at a wall beyond the reach", {0, 1.5f, 20}, 2.4f, "Cover1"},
    };
    for (const Case& c : cases) {
        ShotRig rig;
        rig.gun->Type = kit::WeaponType::Sniper;
        // The gun is still coming up from the crouch: its muzzle is below the top of the cover.
        rig.gun->transform().SetPosition({0, 1.0f, 0.2f});
        auto cover = [&](const char* name, engine::Vec3 at) {
            engine::GameObject* box = rig.e->CreateObject(name);
            // All three walls share this layer and one size, so it is their place that decides
            // which of them the shot passes.
            box->layer = rig.e->NameToLayer("Cover");
            box->transform().SetPosition(at);
            // Centred at y 0.6 and 1.2 m high, a wall tops out at 1.2, which is 0.2 above the
            // muzzle. Aimed at the enemy, the shot is still at about y 1.01 when it reaches the
            // nearest wall, so it would strike if that wall were not skipped. By the enemy's cover
            // it has climbed to about 1.45 and clears it.
            box->AddComponent<engine::BoxCollider>()->size = {3, 1.2f, 0.6f};
            return box;
        };
        cover("Cover1", {0, 0.6f, c.ownCoverZ});
        cover("EnemyCover", {0, 0.6f, 18.5f});
        cover("SideCover", {15, 0.6f, 18.5f});
        // The walls were made after the rig's own tick, so they need another one before a shot can
        // meet them.
        rig.e->Tick(kFrame);
        kit::ShotResult result = rig.gun->FireAt(c.aimPoint);
        ASSERT_TRUE(result.struck) << c.what;
        ASSERT_TRUE(result.hit.Target.get()) << c.what;
        EXPECT_EQ(result.hit.Target->name, c.struck) << c.what;
    }
}

TEST(BaseGun, AnEmptyMagazineReloadsBeforeTheNextShot) {
    ShotRig rig;
    // The motor fires the gun in its own weapon list, so the rig's gun has to be entered there
    // before InputFire() can reach it.
    rig.motor->pistols = {kit::WeaponDescription{&rig.gun->gameObject(), rig.gun}};
    rig.motor->SetAiming(true);
    // Equal values mean a full magazine, which is why the Reload() below must do nothing.
    rig.gun->magazineSize = rig.gun->loadedBullets = 2;
    rig.motor->Reload();
    EXPECT_FALSE(rig.motor->IsReloading) << "a full magazine needs no reload";
    rig.motor->InputFire();
    rig.motor->InputFire();
    EXPECT_EQ(rig.gun->shotsFired, 2);
    EXPECT_EQ(rig.gun->loadedBullets, 0);
    // Nothing has called Reload() since it was refused: the shot that empties the magazine starts
    // the reload itself.
    EXPECT_TRUE(rig.motor->IsReloading);
    rig.motor->InputFire();  // while reloading: no shot
    EXPECT_EQ(rig.gun->shotsFired, 2);
    // 80 frames are 1.33 s.
    for (int i = 0; i < 80; ++i) rig.e->Tick(kFrame);  // past reloadTime, 1.2 s
    EXPECT_FALSE(rig.motor->IsReloading);
    EXPECT_EQ(rig.gun->loadedBullets, 2);
    rig.motor->InputFire();
    EXPECT_EQ(rig.gun->shotsFired, 3);
}

TEST(BaseGun, AShotThatMissesDeliversNothingAndIgnoresTheShootersOwnBody) {
    ShotRig rig;
    // At the target's near face this line has risen to about y 29, while the box ends at y 2.
    rig.aim.HitPoint = {0, 30, 20};  // high above the target
    auto result = rig.gun->FireAt(rig.aim.HitPoint);
    EXPECT_FALSE(result.struck);  // the player's own capsule is not "hit" on the way out
    EXPECT_TRUE(rig.targetLog->hits.empty());
    EXPECT_TRUE(rig.Records("hit").empty());
}

// The limit comes from 19 x tan 1° = 0.332 m. That is inside the face's half width of 0.5 m, so
// every shot must still strike and the struck assertion is fair.
TEST(BaseGun, SpreadStaysWithinTheCharactersBloom) {
    ShotRig rig;
    rig.motor->bloom = 1;  // degrees
    float widest = 0;
    for (int i = 0; i < 50; ++i) {
        auto result = rig.gun->FireAt(rig.aim.HitPoint);
        ASSERT_TRUE(result.struck);
        // 1° of bloom at 19 m stays within 0.34 m of the centre of the target's face.
        float off = glm::length(engine::Vec2(result.hit.Position.x, result.hit.Position.y - 1.5f));
        EXPECT_LT(off, 0.34f);
        widest = std::max(widest, off);
    }
    // Without this lower bound the test would also pass if bloom were ignored and all 50 shots hit
    // the centre.
    EXPECT_GT(widest, 0.05f);  // the shots do spread
}

// The rows pin down an order of rules. Level 0 refuses everything, and so does a shot that does
// not kill. A boss killed with 13 levels unlocked is shown with every switch off. Otherwise one of
// the three switches must be on and its condition met.
TEST(BaseGun, SloMoDecision) {
    struct Case {
        const char* what;
        int unlocked;
        bool killable, boss, everyKill, everyWave, everyLevel;
        // The enemy being shot is still counted, because the decision is made before the hit
        // lands: 1 means this is the last one.
        int enemiesLeft;
        bool lastWave;
        bool shown;
    };
    const Case cases[] = {
        {"very first level, every switch on", 0, true, true, true, true, true, 1, true, false},
        {"every kill", 2, true, false, true, false, false, 3, false, true},
        {"not a killing shot", 2, false, false, true, true, true, 1, true, false},
        {"every wave, last enemy of the wave", 2, true, false, false, true, false, 1, false, true},
        {"every wave, two enemies left", 2, true, false, false, true, false, 2, false, false},
        {"every level, last enemy but not the last wave", 2, true, false, false, false, true, 1, false, false},
        {"every level, last enemy of the last wave", 2, true, false, false, false, true, 1, true, true},
        {"boss level, boss, every switch off", 13, true, true, false, false, false, 3, false, true},
        {"boss level, not the boss, every switch off", 13, true, false, false, false, false, 3, false, false},
        {"boss elsewhere, every switch off", 12, true, true, false, false, false, 3, false, false},
        {"boss level, boss not killed", 13, false, true, false, false, false, 3, false, false},
    };
    for (const Case& c : cases) {
        // A new rig per row, since the unlocked level count goes in through the constructor.
        ShotRig rig(c.unlocked);
        rig.aim.isKillable = c.killable;
        rig.aim.isBoss = c.boss;
        rig.enemiesLeft = c.enemiesLeft;
        rig.lastWave = c.lastWave;
        rig.gun->ShowSloMoAfterEveryKill = c.everyKill;
        rig.gun->ShowSloMoAfterEveryWave = c.everyWave;
        rig.gun->ShowSloMoAfterEveryLevel = c.everyLevel;
        EXPECT_EQ(rig.gun->DecideSloMo(rig.aim), c.shown) << c.what;
    }
}

TEST(BaseGun, ReadsTheAimCamerasFlagsWhenTheGameGivesNone) {
    ShotRig rig(3);
    // With the port withdrawn, rig.aim is no longer read. ReadAim() must look for a camera
    // component in the scene and report hasCamera as false until there is one.
    rig.e->Withdraw<kit::AimPort>();
    rig.gun->ShowSloMoAfterEveryKill = true;
    EXPECT_FALSE(kit::ReadAim(*rig.e).hasCamera);
    auto* cam = rig.e->CreateObject("AimCamera")->AddComponent<kit::ThirdPersonCamera>();
    cam->isKillable = true;
    cam->HitPoint = {1, 2, 3};
    kit::AimReadout aim = kit::ReadAim(*rig.e);
    EXPECT_TRUE(aim.hasCamera);
    EXPECT_TRUE(aim.isKillable);
    EXPECT_EQ(aim.HitPoint, engine::Vec3(1, 2, 3));
    EXPECT_TRUE(rig.gun->DecideSloMo(aim));
}

TEST(BaseGun, TheVeryFirstLevelNeverStartsTheBulletCamera) {
    ShotRig rig(0);
    rig.UseBullet("prefabs/effects/bullet_pistol.json");
    // Every reason for slow motion is set at once, so the level count of 0 is all that can hold it
    // back. The bullet itself is still spawned.
    rig.aim.isKillable = rig.aim.isBoss = true;
    rig.gun->ShowSloMoAfterEveryKill = rig.gun->ShowSloMoAfterEveryWave = rig.gun->ShowSloMoAfterEveryLevel = true;
    auto result = rig.gun->FireAt(rig.aim.HitPoint);
    ASSERT_NE(result.bullet, nullptr);
    EXPECT_FALSE(result.sloMo);
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 1);
    // The argument true lets the search include inactive objects. The bullet's camera is switched
    // off here and would not be found otherwise.
    auto* cam = result.bullet->GetComponentInChildren<engine::Camera>(true);
    ASSERT_NE(cam, nullptr);
    EXPECT_FALSE(cam->gameObject().activeSelf());
    // An empty list means the controls were never touched, not that they were hidden and shown
    // again.
    EXPECT_TRUE(rig.controlsShown.empty());
}

// For a pistol the scale is 19 x 0.005 = 0.095, and for a sniper 19 x 0.0025 = 0.0475. A rifle
// gets the bullet camera too, but time runs on at 1.
TEST(BaseGun, BulletCameraTimeScaleDependsOnGunAndDistance) {
    struct Case {
        kit::WeaponType type;
        float scale;
    };
    // The muzzle is at z 0.5 and the target's face at z 19.5: 19 m.
    for (Case c : {Case{kit::WeaponType::Pistol, 19 * 0.005f}, Case{kit::WeaponType::Sniper, 19 * 0.0025f},
                   Case{kit::WeaponType::Rifle, 1}}) {
        ShotRig rig(3);
        // The same bullet serves all three guns, so a difference in scale can come only from the
        // gun's type.
        rig.UseBullet("prefabs/effects/bullet_sniper.json");
        rig.gun->Type = c.type;
        rig.aim.isKillable = true;
        rig.gun->ShowSloMoAfterEveryKill = true;
        auto result = rig.gun->FireAt(rig.aim.HitPoint);
        ASSERT_TRUE(result.sloMo);
        EXPECT_NEAR(rig.e->timeScale(), c.scale, 1e-4) << engine::EnumName(c.type);
        EXPECT_TRUE(result.bullet->GetComponentInChildren<engine::Camera>(true)->gameObject().activeSelf());
        EXPECT_EQ(rig.controlsShown, std::vector<bool>{false});
        // Delivered on arrival, not at once.
        EXPECT_TRUE(rig.targetLog->hits.empty());
    }
}

TEST(Projectile, ArrivalDeliversTheHitRestoresTimeAndDestroysTheBullet) {
    ShotRig rig(3);
    rig.UseBullet("prefabs/effects/bullet_pistol.json");
    rig.aim.isKillable = true;
    rig.gun->ShowSloMoAfterEveryKill = true;
    auto result = rig.gun->FireAt(rig.aim.HitPoint);
    // The Ref turns empty when the bullet is destroyed, which is what the loop below waits for.
    // The raw pointers to the bullet and its projectile must not be used after that.
    engine::Ref<engine::GameObject> bullet = result.bullet;
    auto* projectile = bullet->GetComponent<kit::Projectile>();
    EXPECT_NEAR(projectile->Distance, 19, 1e-3);
    EXPECT_NEAR(projectile->Direction.z, 1, 1e-5);
    EXPECT_LT(rig.e->timeScale(), 1);
    // The cap makes a bullet that never arrives fail the test instead of hanging it. At a scale of
    // 0.095, 2000 frames are about 3.2 game seconds.
    for (int i = 0; i < 2000 && bullet; ++i) rig.Frames(1);
    EXPECT_FALSE(bullet);
    ASSERT_EQ(rig.targetLog->hits.size(), 1u);
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 1);
    // The controls are hidden once at the shot and shown once on arrival, in that order.
    EXPECT_EQ(rig.controlsShown, (std::vector<bool>{false, true}));
}

// The bullet has to finish its flight and undo the slow motion even with nobody left to hit, or
// the game would stay at 0.0475 of its speed.
TEST(Projectile, TimeScaleIsRestoredWhenTheTargetWasDestroyedInFlight) {
    ShotRig rig(3);
    rig.UseBullet("prefabs/effects/bullet_sniper.json");
    rig.gun->Type = kit::WeaponType::Sniper;
    rig.aim.isKillable = true;
    rig.gun->ShowSloMoAfterEveryKill = true;
    auto result = rig.gun->FireAt(rig.aim.HitPoint);
    engine::Ref<engine::GameObject> bullet = result.bullet;
    ASSERT_LT(rig.e->timeScale(), 0.1f);
    // Two frames put the bullet on its way but nowhere near the target before the target goes.
    rig.Frames(2);
    rig.e->Destroy(rig.target);
    for (int i = 0; i < 5000 && bullet; ++i) rig.Frames(1);
    EXPECT_FALSE(bullet);
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 1);
    // Read from the trace because targetLog belonged to the destroyed target and can no longer be
    // used.
    EXPECT_TRUE(rig.Records("hit").empty());
}

// The expected pistol damages are the recorded damage plus a tenth of damage x accuracy, with that
// bonus rounded half to even: 40 + 10 = 50, 25 + 2.5 gives 27, 35 + 3.5 gives 39. Magazine sizes
// are cut, not rounded, so 8.8 becomes 8 and 5.9 becomes 5.
TEST(BaseGun, StatsFromGunRecords) {
    struct Case {
        const char* what;
        kit::GunRecordValues record;
        float damage;
        int magazine;
        float zoom;
    };
    auto pistol = [](float damage, float accuracy, float magazine) {
        kit::GunRecordValues r;
        r.isPistol = true;
        r.currentGunDamage = damage;
        r.currentAccuracyAndZoom = accuracy;
        r.currentMagazineSize = magazine;
        return r;
    };
    kit::GunRecordValues sniper;
    sniper.isSniper = true;
    sniper.currentGunDamage = 150;
    sniper.currentAccuracyAndZoom = 4;
    sniper.currentMagazineSize = 5.9f;
    kit::GunRecordValues neither;
    // A value that must be ignored: with neither kind set, damage and magazine come from the
    // second-level fields.
    neither.currentGunDamage = 999;
    neither.magazineSizeSecond = 12.7f;
    neither.gunDamageSecond = 33.9f;
    const Case cases[] = {
        {"pistol 40 x 2.5", pistol(40, 2.5f, 12), 50, 12, 0},
        {"pistol 25 x 1: a half goes to the even neighbour", pistol(25, 1, 8.8f), 27, 8, 0},
        {"pistol 35 x 1: 3.5 goes to 4", pistol(35, 1, 8), 39, 8, 0},
        {"sniper: damage and zoom as recorded", sniper, 150, 5, 4},
        {"neither: the second level's values, cut", neither, 33, 12, 0},
    };
    for (const Case& c : cases) {
        ShotRig rig;
        rig.gun->ApplyGunRecord(c.record);
        EXPECT_FLOAT_EQ(rig.gun->Damage, c.damage) << c.what;
        EXPECT_EQ(rig.gun->magazineSize, c.magazine) << c.what;
        // Applying a record also fills the magazine to its new size.
        EXPECT_EQ(rig.gun->loadedBullets, c.magazine) << c.what;
        EXPECT_FLOAT_EQ(rig.gun->zoom, c.zoom) << c.what;
    }
}

TEST(BaseGun, RemoteSwitchesAreReadAtCreationAndOnEveryFetch) {
    ShotRig rig;
    // Set before the gun is created, because the first reading happens at creation. The switch
    // missing from the table must come out false.
    rig.game->remote = {{"ShowSloMoAfterEveryKill", true}};
    const std::size_t before = rig.game->fetch.size();  // the rig's own gun listens too
    auto* gun = rig.e->CreateObject("Gun")->AddComponent<kit::BaseGun>();
    EXPECT_TRUE(gun->ShowSloMoAfterEveryKill);
    EXPECT_FALSE(gun->ShowSloMoAfterEveryWave);
    rig.game->remote = {{"ShowSloMoAfterEveryKill", false}, {"ShowSloMoAfterEveryWave", true}};
    ASSERT_EQ(rig.game->fetch.size(), before + 1);
    // Changing the table does nothing by itself; the gun reads it again when the fetch event is
    // raised.
    rig.game->fetch.Raise();
    EXPECT_FALSE(gun->ShowSloMoAfterEveryKill);
    EXPECT_TRUE(gun->ShowSloMoAfterEveryWave);
    gun->SetEnabled(false);
    EXPECT_EQ(rig.game->fetch.size(), before);  // no longer listening while disabled
}

// ---- body parts ----

struct BodyRig : ShotRig {
    kit::CharacterHealth* health = nullptr;
    kit::BodyPartHealth* part = nullptr;
    EnemyStub* enemy = nullptr;
    // The level's count in the fake game, next to the enemy's own count in EnemyStub.
    int& headshots = game->levelHeadshots;

    explicit BodyRig(float damageScale) {
        health = target->AddComponent<kit::CharacterHealth>();
        health->Health = health->MaxHealth = 100;
        // The head is a child of the target, which is how the part finds the health it belongs to
        // and where it forwards its hits.
        auto* head = e->CreateObject("Head", &target->transform());
        part = head->AddComponent<kit::BodyPartHealth>();
        part->DamageScale = damageScale;
        enemy = target->AddComponent<EnemyStub>();
    }
    // Addressed to the part, not its owner. Fields other than damage and target keep their
    // defaults.
    kit::Hit HitFor(float damage) {
        kit::Hit h;
        h.Damage = damage;
        h.Target = &part->gameObject();
        return h;
    }
};

// Two things make a headshot: a damage scale of at least 3 and the aim flag saying the shot kills.
// The flag decides, not the damage dealt: 30 against 100 health would not kill, yet it counts when
// the flag is set.
TEST(BodyPartHealth, OnlyAKillingShotOnTheHeadIsAHeadshot) {
    struct Case {
        const char* what;
        float scale;
        bool killable;
        int headshots;
    };
    for (Case c : {Case{"killing body shot", 1, true, 0}, Case{"scale just under the head", 2.99f, true, 0},
                   Case{"non-killing head shot", 3, false, 0}, Case{"killing head shot", 3, true, 1},
                   Case{"killing shot on a larger head scale", 5, true, 1}}) {
        BodyRig rig(c.scale);
        rig.aim.isKillable = c.killable;
        kit::DeliverHit(rig.part->gameObject(), rig.HitFor(30));
        EXPECT_EQ(rig.headshots, c.headshots) << c.what;
        EXPECT_EQ(rig.enemy->headshots, c.headshots) << c.what << ": the enemy's own count";
        EXPECT_EQ(rig.game->headshotFeedback, c.headshots) << c.what << ": the clip and feedback"; 
        // Forwarded unchanged to the owner's object either way.
        ASSERT_EQ(rig.targetLog->hits.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(rig.targetLog->hits[0].Damage, 30) << c.what;
    }
}

TEST(BodyPartHealth, KillTestUsesTheOwnersHealthOrTheOverride) {
    BodyRig rig(1);
    EXPECT_EQ(rig.part->Target(), rig.health);
    // Damage equal to the remaining health is enough to kill: 100 of 100 does, 99.9 does not.
    EXPECT_TRUE(rig.part->IsKillable(100));
    EXPECT_FALSE(rig.part->IsKillable(99.9f));
    auto* other = rig.e->CreateObject("Other")->AddComponent<kit::CharacterHealth>();
    other->Health = 10;
    // The override wins over the health found above the part, so the kill test now compares with
    // 10 and not 100.
    rig.part->TargetOveride = other;
    EXPECT_EQ(rig.part->Target(), other);
    EXPECT_TRUE(rig.part->IsKillable(10));
    // A part with no health above it is never killable and ignores hits.
    auto* loose = rig.e->CreateObject("Loose")->AddComponent<kit::BodyPartHealth>();
    EXPECT_FALSE(loose->IsKillable(1e9f));
    // There is no result to check; the call only has to return without an owner to pass the hit
    // to.
    loose->Receive(rig.HitFor(10));
}

// While worn, the helmet is a kinematic child with its collider off. One hit must clear blockHits
// and undo all three, so that physics can take the loose helmet over.
TEST(BodyPartHealth, TheFirstHitKnocksOffBlockingHeadgear) {
    BodyRig rig(3);
    auto* helmet = rig.e->CreateObject("Helmet", &rig.part->transform());
    helmet->AddComponent<engine::SphereCollider>()->SetEnabled(false);
    auto* body = helmet->AddComponent<engine::Rigidbody>();
    body->isKinematic = true;
    rig.part->blockHits = true;
    rig.part->DeAttachable_Object = body;
    rig.part->Receive(rig.HitFor(5));
    EXPECT_FALSE(rig.part->blockHits);
    EXPECT_EQ(helmet->transform().parent(), nullptr);
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(helmet->GetComponent<engine::SphereCollider>()->enabled());
}

// ---- the motor's hit intake and the character health ----

struct PlayerRig : ShotRig {
    kit::CharacterHealth* health = nullptr;
    kit::ThirdPersonInput* input = nullptr;
    engine::Image* flash = nullptr;
    int& concussions = game->concussions;
    int& kills = game->kills;

    PlayerRig() {
        input = player->AddComponent<kit::ThirdPersonInput>();
        health = player->AddComponent<kit::CharacterHealth>();
        // 600 lets the player survive the light and heavy hits of these tests, so death comes only
        // where it is meant.
        health->Health = health->MaxHealth = 600;
        flash = e->CreateObject("HitFlash")->AddComponent<engine::Image>();
        flash->color.a = 0;
        health->HealthImage = flash;
        // Haptics are switched on in the stored preferences because the tests read back the haptic
        // records.
        Prefs().SetInt("HapticsStatus", 1);
    }
    // Presets in the order they were played.
    std::vector<std::string> Haptics() const {
        std::vector<std::string> out;
        for (auto& r : Records("haptic")) out.push_back(r["preset"]);
        return out;
    }
};

TEST(CharacterHealth, SeventyIsALightHitAndAnythingAboveIsHeavy) {
    struct Case {
        float damage;
        bool heavy;
    };
    for (Case c : {Case{70, false}, Case{70.01f, true}}) {
        PlayerRig rig;
        // Aiming first makes the heavy hit's return to cover visible as IsAiming turning false.
        rig.motor->SetAiming(true);
        rig.health->Deal(c.damage);
        EXPECT_EQ(rig.concussions, c.heavy ? 1 : 0) << c.damage;
        EXPECT_EQ(rig.motor->IsAiming, !c.heavy) << c.damage << ": back into cover";
        EXPECT_FLOAT_EQ(rig.flash->color.a, 1) << c.damage;
        rig.Frames(60);  // one second: the 0.5 s flash is over, the 1.5 s one is not
        EXPECT_EQ(rig.flash->color.a > 0, c.heavy) << c.damage;
        // 100 frames in all are 1.67 s, past the end of the longer flash as well.
        rig.Frames(40);
        EXPECT_FLOAT_EQ(rig.flash->color.a, 0) << c.damage;
        // Light and heavy hits play the same single preset; they differ in the concussion, the
        // flash and the return to cover.
        EXPECT_EQ(rig.Haptics(), std::vector<std::string>{"SoftImpact"}) << c.damage;
    }
}

TEST(CharacterHealth, DamageIsScaledAndClampedAndNothingIsDealtWhileNotTakingDamage) {
    PlayerRig rig;
    std::vector<float> changes;
    rig.health->onChanged.Add([&](float h) { changes.push_back(h); });
    rig.health->DamageMultiplier = 2;
    rig.health->Deal(10);
    EXPECT_FLOAT_EQ(rig.health->Health, 580);
    rig.health->Deal(-50);  // a negative amount heals nobody
    EXPECT_FLOAT_EQ(rig.health->Health, 580);
    rig.health->IsTakingDamage = false;
    rig.health->Deal(100);
    EXPECT_FLOAT_EQ(rig.health->Health, 580);
    // One entry for the 10 x 2 = 20 that went through. Neither the negative amount nor the refused
    // hit may report a change.
    EXPECT_EQ(changes, std::vector<float>{580});
}

TEST(CharacterHealth, ThePlayersDeath) {
    PlayerRig rig;
    auto* body = rig.player->AddComponent<engine::Rigidbody>();
    // Set to the opposite of what death must leave behind, so the checks below prove that it was
    // changed. The body likewise starts out not kinematic.
    rig.player->GetComponent<engine::CapsuleCollider>()->isTrigger = true;
    int deaths = 0;
    rig.health->onDeath.Add([&] { ++deaths; });
    rig.health->Deal(5000);
    EXPECT_FLOAT_EQ(rig.health->Health, 0);
    EXPECT_TRUE(rig.health->isDead);
    EXPECT_FALSE(rig.motor->isAlive);
    // Losing the tag means a search for "Player" by tag no longer finds the dead character.
    EXPECT_EQ(rig.player->tag, "Untagged");
    EXPECT_TRUE(body->isKinematic);
    EXPECT_FALSE(rig.player->GetComponent<engine::CapsuleCollider>()->isTrigger);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(rig.kills, 0);  // the player's death is a level fail, not a kill
    // The hit's own haptic comes first and the death's second, both from the one Deal().
    EXPECT_EQ(rig.Haptics(), (std::vector<std::string>{"SoftImpact", "RigidImpact"}));
    rig.health->Deal(10);  // the dead take nothing more
    rig.health->Heal(10);
    EXPECT_FLOAT_EQ(rig.health->Health, 0);
    EXPECT_EQ(deaths, 1);
}

TEST(CharacterHealth, AnotherMotorCharactersDeathIsReportedAsAKill) {
    PlayerRig rig;
    auto* enemy = rig.e->CreateObject("Soldier");
    auto* enemyMotor = enemy->AddComponent<kit::CharacterMotor>();
    auto* enemyHealth = enemy->AddComponent<kit::CharacterHealth>();
    // Takes the soldier to exactly zero, which is already death.
    enemyHealth->Deal(100);
    EXPECT_FALSE(enemyMotor->isAlive);
    EXPECT_EQ(rig.kills, 1);
    // Haptics are for the player's own hits; another character's damage and death play none.
    EXPECT_TRUE(rig.Haptics().empty());
}

TEST(CharacterHealth, HealingCapsAtTheMaximum) {
    PlayerRig rig;
    rig.health->Health = 480;
    rig.health->Heal(500);
    EXPECT_FLOAT_EQ(rig.health->Health, 600);
}

// 70 frames at half speed are 0.58 game seconds. Had the half second been counted in real time, it
// would have ended after 30 frames and the check at 50 would fail.
TEST(CharacterHealth, SlowMoFeatureLastsHalfAGameSecond) {
    PlayerRig rig;
    rig.health->SlowMoFeature(0.5f);
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 0.5f);
    rig.Frames(50);  // 50 frames at half speed: 0.42 game seconds
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 0.5f);
    rig.Frames(20);
    EXPECT_FLOAT_EQ(rig.e->timeScale(), 1);
}

TEST(CharacterMotor, PassesHitsOnAsTakenHitsUnlessItBlocksAMeleeHit) {
    PlayerRig rig;
    auto* effects = rig.player->AddComponent<kit::CharacterEffects>();
    // The canvas starts hidden so that the first hit can be seen to bring it up.
    rig.health->hudCanvas = rig.e->CreateObject("Hud");
    rig.health->hudCanvas->SetActive(false);
    kit::Hit shot;
    shot.Damage = 20;
    shot.Type = kit::HitType::Rifle;
    kit::DeliverHit(*rig.player, shot);
    EXPECT_FLOAT_EQ(rig.health->Health, 580);
    EXPECT_TRUE(rig.health->hudCanvas->activeSelf());

    rig.motor->IsBlocking = true;
    kit::Hit punch;
    punch.Damage = 20;
    // The type alone separates the two hits; their damage is the same.
    punch.Type = kit::HitType::Fist;
    kit::DeliverHit(*rig.player, punch);
    EXPECT_FLOAT_EQ(rig.health->Health, 580);  // blocked
    kit::DeliverHit(*rig.player, shot);
    EXPECT_FLOAT_EQ(rig.health->Health, 560);  // a shot is not blocked
    // Searched for rather than compared whole, since the hits that got through add effects of
    // their own.
    EXPECT_NE(std::find(rig.spawned.begin(), rig.spawned.end(), "Block"), rig.spawned.end());
    (void)effects;
}

// The threshold belongs to the big effect: 49 gives BloodHit and 50 gives BigHit. Hurt is spawned
// whether the player aims or not.
TEST(CharacterEffects, BloodOnlyWhileThePlayerAims) {
    struct Case {
        bool aiming;
        float damage;
        std::vector<std::string> spawned;
    };
    for (const Case& c : {Case{false, 60, {"Hurt"}}, Case{true, 49, {"Hurt", "BloodHit"}}, Case{true, 50, {"Hurt", "BigHit"}}}) {
        PlayerRig rig;
        auto* effects = rig.player->AddComponent<kit::CharacterEffects>();
        effects->BigDamageThreshold = 50;
        rig.motor->IsAiming = c.aiming;
        kit::Hit h;
        h.Damage = c.damage;
        // Handed straight to the effects, past the motor and the health, so no health is lost and
        // nothing else reacts.
        effects->Receive(kit::TakenHit{h});
        EXPECT_EQ(rig.spawned, c.spawned) << c.aiming << " " << c.damage;
    }
    PlayerRig off;
    auto* effects = off.player->AddComponent<kit::CharacterEffects>();
    effects->useDamageParticle = false;
    effects->Receive(kit::TakenHit{});
    // The two reasons for silence are tried one at a time: first the switch off on a living
    // character, then the switch on with a dead one. Die() itself must spawn nothing here either.
    off.motor->Die();
    effects->useDamageParticle = true;
    effects->Receive(kit::TakenHit{});
    EXPECT_EQ(off.spawned, std::vector<std::string>{});
}

TEST(HitEffect, SpawnsItsEffectJustOffTheSurface) {
    ShotRig rig;
    auto* surface = rig.target->AddComponent<kit::HitEffect>();
    surface->EffectName = "Impact";
    surface->DestroyAfter = 2;
    rig.gun->Fire();
    EXPECT_EQ(rig.spawned, std::vector<std::string>{"Impact"});
    // 0.1 m back along the surface normal from the face at 19.5.
    EXPECT_NEAR(rig.game->lastSpawnPosition.z, 19.4f, 1e-3);
    EXPECT_FLOAT_EQ(rig.game->lastSpawnSeconds, 2);
}

TEST(EffectContent, EveryPooledEffectPrefabLoads) {
    ShotRig rig;
    std::string error;
    auto pool = rig.e->LoadPrefab("prefabs/effects/effect_pool.json", &error);
    ASSERT_TRUE(pool) << error;
    // Expects the pool list in the prefab's first component, so that component has to stay first.
    auto pools = pool->json["components"][0]["pools"];
    std::set<std::string> tags;
    for (auto& p : pools) {
        tags.insert(p["tag"].get<std::string>());
        auto def = rig.e->LoadPrefab(p["prefab"].get<std::string>(), &error);
        ASSERT_TRUE(def) << error;
        std::vector<std::string> problems;
        // Loading only reads a prefab; creating an object from it brings out the problems in its
        // contents.
        EXPECT_NE(rig.e->Instantiate(def, nullptr, &problems), nullptr) << p["prefab"];
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    // The pool may hold further tags, but these must be among them.
    for (const char* tag : {"MuzzleFlash", "Impact", "BloodHit", "BigHit", "Hurt", "Land", "FootSteps", "Jump",
                            "Block", "Death", "Resurrection"})
        EXPECT_TRUE(tags.count(tag)) << tag;
}

}  // namespace
