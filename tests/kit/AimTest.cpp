// The aim controls and the aim camera: the aim button's wait before fire, the edge strips, the
// per-wave framing with its yaw clamp, and the aim prediction's flags.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "kit/BodyPartHealth.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/ThirdPersonCamera.h"
#include "kit/ThirdPersonInput.h"
#include "tests/support/KitPorts.h"

namespace {

// Feeds button presses and touches to the real input, motor and aim camera, with a fake game
// standing in for the rest. AimRig holds the player, gun and camera; FramedRig adds the framing of
// a wave, and TargetRig adds physics and something to aim at. Input is set first and takes effect
// in the frames ticked after it. The prediction tests also call the camera directly, and there the
// camera must be positioned before the prediction is made, because the ray starts from its current
// pose.
constexpr double kFrame = 1.0 / 60;

// The members are built in the order they are declared, so the engine has to stay first: input,
// the fake game and all objects are made from it.
struct AimRig {
    engine::Engine e{{.contentDir = QM_CONTENT_DIR}};
    engine::Input& input = e.AddSubsystem<engine::Input>(e);
    // The game's side; the aim port is the real camera's.
    testsupport::FakeGame game{e, false};
    engine::GameObject* player = e.CreateObject("Player");
    engine::GameObject* body = e.CreateObject("Body", &player->transform());
    engine::GameObject* gunObject = e.CreateObject("Pistol", &body->transform());
    kit::Gun* gun = gunObject->AddComponent<kit::Gun>();
    kit::CharacterMotor* motor = nullptr;
    kit::ThirdPersonInput* controls = nullptr;
    kit::ThirdPersonCamera* cam = nullptr;

    explicit AimRig(bool withGun = true) {
        engine::Log::SetConsole(false);
        input.SetScreenSize({1920, 1080});
        input.touchControls().cursorLocked = true;
        player->tag = "Player";
        motor = player->AddComponent<kit::CharacterMotor>();
        motor->body = body;
        // Without this the gun object still exists, but the motor has no weapon to hold.
        if (withGun) motor->pistols = {kit::WeaponDescription{gunObject, gun}};
        controls = player->AddComponent<kit::ThirdPersonInput>();
        cam = e.CreateObject("AimCamera")->AddComponent<kit::ThirdPersonCamera>();
        cam->Target = player;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Tick(kFrame);
    }
    // Holds the aim button for `frames` frames, then taps fire.
    void AimThenFire(int frames) {
        input.Press("Zoom");
        Frames(frames);
        input.Press("Fire");
        Frames(1);
        input.Release("Fire");
        Frames(1);
    }
};

TEST(AimControls, FireCountsOnlyAfterTheAimButtonWasHeldLongEnough) {
    struct Case {
        int heldFrames;  // at 60 frames per second
        int shots;
        bool aiming;
    };
    // The wait is 0.15 s, or 9 frames. Held for 6 frames, even the two frames of the tap bring it
    // only to 8, about 0.13 s; 12 frames are 0.2 s, so the shot counts.
    for (Case c : {Case{0, 0, false}, Case{6, 0, false}, Case{12, 1, true}}) {
        AimRig rig;
        rig.AimThenFire(c.heldFrames);
        EXPECT_EQ(rig.gun->shotsFired, c.shots) << "aim held " << c.heldFrames << " frames";
        EXPECT_EQ(rig.motor->IsAiming, c.aiming) << "aim held " << c.heldFrames << " frames";
    }
}

TEST(AimControls, ReleasingTheAimButtonRestartsTheWait) {
    AimRig rig;
    rig.input.Press("Zoom");
    rig.Frames(12);
    ASSERT_TRUE(rig.motor->IsAiming);
    rig.input.Release("Zoom");
    rig.Frames(1);
    EXPECT_FALSE(rig.motor->IsAiming);
    // The full wait is back at once, not just the part that had been used up.
    EXPECT_FLOAT_EQ(rig.controls->shotThreshHold, 0.15f);

    rig.input.Press("Zoom");
    // With the frame of the shot this makes 4 frames, about 0.07 s. Had the first hold still
    // counted, the shot would go off.
    rig.Frames(3);
    rig.input.Press("Fire");
    rig.Frames(1);
    EXPECT_EQ(rig.gun->shotsFired, 0);
    EXPECT_FALSE(rig.controls->fireInput);
    EXPECT_FALSE(rig.motor->IsAiming);
}

TEST(AimControls, ScopeTogglesOnlyWhileAiming) {
    AimRig rig;
    // Pressed and released without aiming, so it must leave no scope waiting for the next aim.
    rig.input.Press("Scope");
    rig.Frames(1);
    rig.input.Release("Scope");
    rig.Frames(1);
    EXPECT_FALSE(rig.controls->scopeInput);
    rig.input.Press("Zoom");
    rig.Frames(12);
    rig.input.Press("Scope");
    rig.Frames(1);
    EXPECT_TRUE(rig.motor->IsZooming);
    // The scope button is still down here; lowering the weapon ends the scope all the same.
    rig.input.Release("Zoom");
    rig.Frames(1);
    EXPECT_FALSE(rig.controls->scopeInput);
    EXPECT_FALSE(rig.motor->IsZooming);
}

TEST(AimControls, EdgeStripsTurnTheViewOnlyWhileAimingWithAGun) {
    struct Case {
        const char* what;
        float x;
        bool aim;
        bool gun;
        float yawPerFrame;
    };
    // On a screen 1920 wide the strips are 150 wide, so the right one begins at 1920 - 150 = 1770.
    // Both edges belong to their strips, and 151 is the first column that does nothing.
    const Case cases[] = {
        {"left strip, edge included", 150, true, true, -2},
        {"just outside the left strip", 151, true, true, 0},
        {"right strip, edge included", 1770, true, true, 2},
        {"left strip without aiming", 150, false, true, 0},
        {"left strip without a gun", 20, true, false, 0},
    };
    for (const Case& c : cases) {
        AimRig rig(c.gun);
        if (c.aim) {
            rig.input.Press("Zoom");
            rig.Frames(12);
        }
        rig.input.InjectTouch(1, engine::TouchPhase::Began, c.x, 500);
        // The frame of the touch itself is left out of the measurement. The 10 frames after it
        // give 10 * 2 = 20 degrees in a strip and none elsewhere.
        rig.Frames(1);
        float before = rig.cam->yaw();
        rig.input.InjectTouch(1, engine::TouchPhase::Stationary, c.x, 500);
        rig.Frames(10);
        EXPECT_NEAR(rig.cam->yaw() - before, 10 * c.yawPerFrame, 1e-3) << c.what;
    }
}

TEST(AimControls, ResetToCoverClearsAimingAtOnce) {
    AimRig rig;
    rig.input.Press("Zoom");
    rig.Frames(12);
    ASSERT_TRUE(rig.motor->IsAiming);
    rig.controls->ResetPlayerToCover();
    // No frame runs in between, so the call itself has to clear the aim and cannot leave it to the
    // next update, although the button is still held.
    EXPECT_FALSE(rig.motor->IsAiming);
    EXPECT_TRUE(rig.motor->isInCover);
    EXPECT_FALSE(rig.controls->zoomInput);
}

// ---- per-wave framing ----

struct FramedRig : AimRig {
    bool& walking = game.walking;
    kit::WaveFraming wave{-30, 40, 10, 5};
    FramedRig() { game.wave = wave; }
    void Walk(int frames) {
        walking = true;
        Frames(frames);
        walking = false;
        // This frame is the arrival: the camera sees that walking has ended and takes on the
        // framing of the wave.
        Frames(1);
    }
};

TEST(AimCamera, ArrivalFramesTheWaveAndTheYawStaysWithinItsLimits) {
    FramedRig rig;
    // Deliberately outside the wave's limit of 40, so the arrival has to replace it and cannot
    // pass by leaving it alone.
    rig.cam->Horizontal = 70;
    rig.cam->HorizontalOffset = -12;
    rig.Walk(10);
    EXPECT_FLOAT_EQ(rig.cam->yaw(), 10);
    EXPECT_FLOAT_EQ(rig.cam->pitch(), 5);
    EXPECT_FLOAT_EQ(rig.cam->waitForCamera, 1.5f);
    EXPECT_FALSE(rig.cam->isSetCameraAngle);
    engine::Vec3 e = rig.cam->transform().eulerAngles();
    EXPECT_NEAR(e.y, 10, 1e-3);
    EXPECT_NEAR(e.x, 5, 1e-3);

    // Edge-pushing right while aiming stops at the wave's maximum...
    rig.input.Press("Zoom");
    rig.Frames(12);
    rig.input.InjectTouch(1, engine::TouchPhase::Began, 1900, 500);
    // 60 frames at 2 degrees would carry the view from 10 to 130, so the limit has to stop it at
    // 40.
    rig.Frames(60);
    EXPECT_FLOAT_EQ(rig.cam->yaw(), 40);
    EXPECT_NEAR(rig.cam->transform().eulerAngles().y, 40, 1e-3);
    // ...and pushing back left turns away from it at once.
    rig.input.InjectTouch(1, engine::TouchPhase::Ended, 1900, 500);
    // The first finger must be gone before the second comes down, or both strips would push at
    // once.
    rig.Frames(1);
    rig.input.InjectTouch(2, engine::TouchPhase::Began, 10, 500);
    rig.Frames(5);
    // 5 frames at 2 degrees lead from 40 to 30. Had the blocked pushes been added up beyond the
    // limit, the view would first have to work them off and would still stand at 40.
    EXPECT_NEAR(rig.cam->yaw(), 30, 1e-3);
    // Again far more than needed: 30 - 120 would be -90, and the lower limit holds it at -30.
    rig.Frames(60);
    EXPECT_FLOAT_EQ(rig.cam->yaw(), -30);
}

TEST(AimCamera, AShortWalkAfterAnArrivalDoesNotFollowTheRig) {
    FramedRig rig;
    rig.Walk(1);  // arrival: waitForCamera 1.5
    ASSERT_FLOAT_EQ(rig.cam->yaw(), 10);
    // Turned away from the view, so that following the player would show in the yaw.
    rig.player->transform().SetEulerAngles({0, 90, 0});
    rig.walking = true;
    rig.Frames(170);  // 2.83 s: the countdown is not spent
    EXPECT_FLOAT_EQ(rig.cam->yaw(), 10);
    rig.Frames(130);  // beyond 3 s the view eases toward the character
    // 90 lies beyond the wave's maximum of 40, so the limits do not hold the view while the player
    // walks.
    EXPECT_NEAR(rig.cam->yaw(), 90, 0.5);
}

TEST(AimCamera, ZoomNarrowsTheFieldOfView) {
    AimRig rig;
    rig.Frames(1);
    engine::Camera* view = rig.cam->camera();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->fieldOfView, rig.cam->normalFieldOfView);
    rig.input.Press("Zoom");
    // The view narrows over several frames, so a full second passes before it is compared, and
    // then only to within 0.1.
    rig.Frames(60);
    EXPECT_NEAR(view->fieldOfView, rig.cam->aimFieldOfView, 0.1);
    rig.input.Press("Scope");
    // The aim button is still held, which the scope needs.
    rig.Frames(60);
    EXPECT_NEAR(view->fieldOfView, rig.cam->scopeFieldOfView, 0.1);
}

// ---- aim prediction ----

struct TargetRig : AimRig {
    engine::PhysicsSystem& physics = e.AddSubsystem<engine::PhysicsSystem>(e);
    kit::CharacterHealth* health = nullptr;

    // A standing target straight ahead of the aiming camera, its near face `distance` away.
    engine::GameObject* Target(float distance, const std::string& tag, bool bodyPart, float hp) {
        motor->SetAiming(true);
        cam->UpdatePosition();
        engine::Vec3 eye = cam->transform().position();
        engine::GameObject* owner = e.CreateObject("Enemy");
        owner->tag = tag;
        owner->transform().SetPosition(eye + engine::Vec3{0, 0, distance + 0.5f});
        // Without a body part there is no health either; hp is then ignored and health stays null.
        if (bodyPart) {
            health = owner->AddComponent<kit::CharacterHealth>();
            health->Health = hp;
            owner->AddComponent<kit::BodyPartHealth>();
        }
        owner->AddComponent<engine::BoxCollider>();
        return owner;
    }
};

TEST(AimPrediction, FlagsFollowWhatTheRayRestsOn) {
    struct Case {
        const char* what;
        float distance;
        const char* tag;
        bool bodyPart;
        float health;
        bool gotEnemy, killable;
    };
    // Damage is 35, so a health of 35 still counts as killable and 100 does not. The object
    // without health can be aimed at but is never killable. The 1.9 and 2.1 cases stand on either
    // side of the nearest distance that counts.
    const Case cases[] = {
        {"enemy the gun kills", 5, "Enemy", true, 30, true, true},
        {"enemy with health equal to the damage", 5, "Enemy", true, 35, true, true},
        {"enemy the gun does not kill", 5, "Enemy", true, 100, true, false},
        {"enemy already dead", 5, "Enemy", true, 0, false, false},
        {"destructible without a body part", 5, "Destructable", false, 0, true, false},
        {"wall", 5, "Untagged", false, 0, false, false},
        {"enemy within 2 units", 1.9f, "Enemy", true, 30, false, false},
        {"enemy just beyond 2 units", 2.1f, "Enemy", true, 30, true, true},
    };
    for (const Case& c : cases) {
        TargetRig rig;
        rig.gun->Damage = 35;
        rig.Target(c.distance, c.tag, c.bodyPart, c.health);
        rig.Frames(3);
        rig.cam->PredictAim();
        EXPECT_EQ(rig.cam->isGotEnemy, c.gotEnemy) << c.what;
        EXPECT_EQ(rig.cam->isKillable, c.killable) << c.what;
        EXPECT_FALSE(rig.cam->isBoss) << c.what;
        if (c.gotEnemy) {
            engine::Vec3 eye = rig.cam->transform().position();
            // The hit lies on the near face, not at the centre of the target.
            EXPECT_NEAR(rig.cam->HitPoint.z, eye.z + c.distance, 1e-3) << c.what;
        }
    }
}

TEST(AimPrediction, TheViewLooksPastTheCoverThePlayerRisesFromButNotFartherCover) {
    struct Case {
        const char* what;
        float metresAheadOfPlayer;
        bool gotEnemy;
    };
    for (Case c : {Case{"the player's own cover", 0.8f, true}, Case{"cover out in the field", 4.0f, false}}) {
        TargetRig rig;
        rig.Target(10, "Enemy", true, 30);
        engine::Vec3 eye = rig.cam->transform().position();
        ASSERT_LT(eye.z, rig.player->transform().position().z) << "the camera sits behind the player";
        engine::GameObject* cover = rig.e.CreateObject("Cover1");
        cover->layer = rig.e.NameToLayer("Cover");
        // Put at the height and side position of the eye, so the ray meets the box in both cases.
        // It is 0.6 deep and so covers 0.5 to 1.1 ahead of the player, or 3.7 to 4.3, both in
        // front of the target.
        cover->transform().SetPosition({eye.x, eye.y, rig.player->transform().position().z + c.metresAheadOfPlayer});
        cover->AddComponent<engine::BoxCollider>()->size = {3, 0.6f, 0.6f};
        rig.Frames(3);
        rig.cam->PredictAim();
        EXPECT_EQ(rig.cam->isGotEnemy, c.gotEnemy) << c.what;
        EXPECT_EQ(rig.cam->isKillable, c.gotEnemy) << c.what;
    }
}

TEST(AimPrediction, LookingAwayClearsEveryFlag) {
    TargetRig rig;
    rig.Target(5, "Enemy", true, 10);
    rig.Frames(3);
    rig.cam->PredictAim();
    // The flags have to be set first, otherwise finding them clear below would prove nothing.
    ASSERT_TRUE(rig.cam->isGotEnemy && rig.cam->isKillable);
    rig.cam->Horizontal = 180;
    // Turning the yaw alone does not move the camera; without this call the ray would still go out
    // the old way.
    rig.cam->UpdatePosition();
    rig.cam->PredictAim();
    EXPECT_FALSE(rig.cam->isGotEnemy);
    EXPECT_FALSE(rig.cam->isKillable);
    EXPECT_FALSE(rig.cam->isBoss);
}

// Out of aim the flags keep what the last aim saw, as long as that is still there to shoot:
// once it has died (the last kill of a level) they are cleared.
TEST(AimPrediction, FlagsLeftByAnAimAreDroppedWhenItsTargetDies) {
    for (bool dies : {false, true}) {
        TargetRig rig;
        rig.gun->Damage = 35;
        rig.Target(5, "Enemy", true, 30);
        rig.Frames(3);
        ASSERT_TRUE(rig.cam->isGotEnemy && rig.cam->isKillable);
        rig.motor->SetAiming(false);
        rig.Frames(1);
        // Exactly the health it had, so the target dies between two frames while the player is
        // already out of aim.
        if (dies) rig.health->Deal(30);
        rig.Frames(1);
        EXPECT_EQ(rig.cam->isGotEnemy, !dies) << (dies ? "dead" : "alive");
        EXPECT_EQ(rig.cam->isKillable, !dies) << (dies ? "dead" : "alive");
    }
}

TEST(AimPrediction, TheSpecialWeaponFiresByItselfOnlyOnItsLevelWithARifle) {
    struct Case {
        bool specialLevel;
        kit::WeaponType type;
        int shotsAfterTenFrames;
    };
    // Fire is never pressed. On the special level the rifle shoots once in each frame, 10 in 10;
    // taking away either the level or the rifle leaves none.
    for (Case c : {Case{true, kit::WeaponType::Rifle, 10}, Case{false, kit::WeaponType::Rifle, 0},
                   Case{true, kit::WeaponType::Pistol, 0}}) {
        TargetRig rig;
        rig.gun->Type = c.type;
        rig.game.specialWeaponLevel = c.specialLevel;
        rig.Target(5, "Enemy", true, 1000);
        int before = rig.gun->shotsFired;
        rig.Frames(10);
        EXPECT_EQ(rig.gun->shotsFired - before, c.shotsAfterTenFrames)
            << "special " << c.specialLevel << " type " << static_cast<int>(c.type);
    }
}

}  // namespace
