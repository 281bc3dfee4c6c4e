// The crosshair layer over the kit's aim state, the feedback of a shot, the spinning gun model
// and the free-look accumulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/aiming/Aiming.h"
#include "game/aiming/CameraController.h"
#include "game/aiming/CrosshairController.h"
#include "game/aiming/GunRotateWithFinger.h"
#include "game/level/GameManager.h"
#include "kit/CharacterMotor.h"
#include "kit/Ports.h"
#include "kit/ThirdPersonCamera.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

// The tests build a small scene in a bare engine, step it by this fixed frame and read back
// sprites, flags, stored values and trace records. Each crosshair and shot check starts from a new
// `Level`, the gun model from `GunModel`, and free look from an engine holding just the input
// subsystem. Inputs are set between ticks: motor and camera flags by hand, shots through the shot
// port, touches by injection. Waits are counted in frames, so a duration in the game code becomes
// frames divided by 60, and 12 frames are 0.2 s.
constexpr double kFrame = 1.0 / 60;

// A one-gun level with the crosshair wired by hand. Members are destroyed in reverse order, so the
// engine and the storage inside it go before the temporary directory that the storage was opened
// on. The raw pointers refer to objects the engine owns and must not outlive it.
struct Level {
    testsupport::TempDir dir{"qm-aiming"};
    std::unique_ptr<engine::Engine> owned = std::make_unique<engine::Engine>();
    engine::Engine& e = *owned;
    engine::Storage* storage = nullptr;
    engine::Input* input = nullptr;
    GameObject* player = nullptr;
    kit::CharacterMotor* motor = nullptr;
    kit::Gun* gun = nullptr;
    kit::ThirdPersonCamera* cam = nullptr;
    game::GameManager* gm = nullptr;
    game::CrosshairController* crosshair = nullptr;
    GameObject *shootBtn, *reloadBtn, *sniperBtn, *pistolBtn, *layer, *skull;
    engine::Image *idle, *moving, *aiming, *shooting, *addOn, *dot;

    // Adds the subsystems before the scene objects, and the storage before anything that may read
    // prefs. A storage that fails to open throws, which ends the test here instead of at a later
    // null pointer.
    explicit Level(kit::WeaponType type = kit::WeaponType::Pistol) {
        engine::Log::SetConsole(false);
        // Haptic and sound calls are checked through trace records, so these have to stay in
        // memory.
        e.trace().KeepInMemory(true);
        std::string error;
        auto opened = engine::Storage::Open(dir.Path(), &e.trace(), &error);
        if (!opened) throw std::runtime_error(error);
        storage = &e.AddSubsystem<engine::Storage>(std::move(*opened));
        input = &e.AddSubsystem<engine::Input>(e);
        input->SetScreenSize({1920, 1080});
        e.AddSubsystem<engine::DeviceServices>(e);

        player = e.CreateObject("Player");
        player->tag = "Player";
        GameObject* gunObject = e.CreateObject("Gun", &player->transform());
        gun = gunObject->AddComponent<kit::Gun>();
        gun->Type = type;
        motor = player->AddComponent<kit::CharacterMotor>();
        motor->pistols = {kit::WeaponDescription{gunObject, gun}};
        cam = e.CreateObject("AimCamera")->AddComponent<kit::ThirdPersonCamera>();
        cam->Target = player;

        shootBtn = e.CreateObject("Shoot");
        reloadBtn = e.CreateObject("Reload");
        sniperBtn = e.CreateObject("SniperSwitch");
        pistolBtn = e.CreateObject("PistolSwitch");
        // The two switch buttons start as a pistol holder would find them before the sniper is on
        // offer.
        sniperBtn->SetActive(false);
        GameObject* gmObject = e.CreateObject("GameManager");
        gm = gmObject->AddComponent<game::GameManager>();
        gm->Player = player;
        gm->shootBtn = shootBtn;
        gm->reloadBtn = reloadBtn;
        gm->sniperGun = sniperBtn;
        gm->pistolGun = pistolBtn;

        layer = e.CreateObject("Crosshairs");
        layer->AddComponent<engine::CanvasGroup>();
        // Parents each image to the layer, because the fade acts on the layer's `CanvasGroup`
        // while the shapes are shown and hidden one by one.
        auto image = [&](const char* name) {
            return e.CreateObject(name, &layer->transform())->AddComponent<engine::Image>();
        };
        idle = image("Idle");
        moving = image("Moving");
        aiming = image("Aiming");
        shooting = image("Shooting");
        addOn = image("AddOn");
        dot = image("Dot");
        skull = e.CreateObject("Skull", &layer->transform());
        crosshair = e.CreateObject("Crosshair")->AddComponent<game::CrosshairController>();
        crosshair->idleCrosshair = idle;
        crosshair->movingCrosshair = moving;
        crosshair->aimingCrosshair = aiming;
        crosshair->shootingCrosshair = shooting;
        crosshair->shootingCrosshairAddOns = addOn;
        crosshair->sniperDot = dot;
        crosshair->killSkull = skull;
        crosshair->parentCanvas = layer;
        crosshair->_thirdPersonCamera = cam;
        // Sprites are plain names here, so a test can tell from the string which frame is showing.
        // The lists differ in length on purpose of the checks: the last idle frame is "i2", the
        // last aiming frame "a1".
        crosshair->idleStates = {"i0", "i1", "i2"};
        crosshair->aimingStates = {"a0", "a1"};
        crosshair->shootingStates = {"s0", "s1", "s2"};
        crosshair->shootingAddOns = {"b0", "b1", "b2"};
    }
    // Writes straight to the prefs, so a value meant to be seen by the level's start has to be
    // stored before the first `Frames` call.
    void Store(const std::string& key, int value) { storage->prefs().SetInt(key, value); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Tick(kFrame);
    }
};

// The reload state outranks the other states that touch the buttons: a shooting shape in progress
// and an open scope must both leave the shoot button hidden.
TEST(Crosshair, WhileReloadingOnlyTheReloadButtonShows) {
    struct Case {
        const char* what;
        kit::WeaponType type;
        bool zooming, shooting;
    };
    for (Case c : {Case{"pistol", kit::WeaponType::Pistol, false, false},
                   Case{"pistol while the shooting shape plays", kit::WeaponType::Pistol, false, true},
                   Case{"sniper in the scope", kit::WeaponType::Sniper, true, false}}) {
        Level l(c.type);
        l.motor->IsReloading = true;
        l.motor->SetAiming(c.zooming);
        l.motor->IsZooming = c.zooming;
        // The flag is set without a shot, so the case covers the shooting state alone, with no
        // haptic or port call involved.
        l.crosshair->isShooting = c.shooting;
        l.Frames(2);
        EXPECT_FALSE(l.shootBtn->activeSelf()) << c.what;
        EXPECT_TRUE(l.reloadBtn->activeSelf()) << c.what;
        // One frame is enough for the swap back, so the buttons follow the motor's flag directly
        // and wait for no animation.
        l.motor->IsReloading = false;
        l.Frames(1);
        EXPECT_TRUE(l.shootBtn->activeSelf()) << c.what;
        EXPECT_FALSE(l.reloadBtn->activeSelf()) << c.what;
    }
}

// Either condition is enough by itself: seven unlocked levels in playthrough 0, or playthrough 1
// with none unlocked. Six levels in playthrough 0 meet neither.
TEST(Crosshair, SniperSwitchAppearsFromTheSeventhLevelOrInALaterPlaythrough) {
    struct Case {
        int unlocked, playthrough;
        kit::WeaponType type;
        bool sniperShown;
    };
    const Case cases[] = {
        {6, 0, kit::WeaponType::Pistol, false},  // stays as it was
        {7, 0, kit::WeaponType::Pistol, true},
        {0, 1, kit::WeaponType::Pistol, true},
        {9, 2, kit::WeaponType::Sniper, false},  // holding the sniper offers the pistol
    };
    for (const Case& c : cases) {
        Level l(c.type);
        l.Store("UnlockedLevels", c.unlocked);
        l.Store("PlaythroughNumber", c.playthrough);
        l.Frames(1);  // the level start hides both buttons
        // The buttons are put in the state opposite to the expected one wherever a switch is due,
        // so a pass proves that the controller changed them. In the six-level case they already
        // match, which checks that it leaves them alone.
        l.sniperBtn->SetActive(c.type == kit::WeaponType::Sniper);
        l.pistolBtn->SetActive(c.type != kit::WeaponType::Sniper);
        l.Frames(2);
        EXPECT_EQ(l.sniperBtn->activeSelf(), c.sniperShown) << c.unlocked << "/" << c.playthrough;
        EXPECT_EQ(l.pistolBtn->activeSelf(), !c.sniperShown) << c.unlocked << "/" << c.playthrough;
    }
}

// The index works as the mark of a state: it is 1 once the state has been entered, which blocks a
// replay, and goes back to 0 when another state's frames finish, which lets it play again.
TEST(Crosshair, AStateNeverReplaysItsFramesWhileItHoldsAndReentersAfterAChange) {
    Level l;
    l.Frames(1);
    EXPECT_TRUE(l.idle->gameObject().activeSelf());
    EXPECT_FALSE(l.aiming->gameObject().activeSelf());
    EXPECT_EQ(l.crosshair->idleIndex, 1);
    l.Frames(4);
    EXPECT_EQ(l.idle->sprite, "i2");
    // Staying idle: a replay would show "i0" again.
    l.idle->sprite = "rest";
    // Thirty frames are far longer than the idle sequence, which was through within the first
    // five, so a looping animation would have overwritten "rest".
    l.Frames(30);
    EXPECT_EQ(l.idle->sprite, "rest");
    EXPECT_EQ(l.crosshair->idleIndex, 1);

    l.motor->SetAiming(true);
    l.Frames(1);
    EXPECT_TRUE(l.aiming->gameObject().activeSelf());
    EXPECT_FALSE(l.idle->gameObject().activeSelf());
    // The aiming frames must run to their end here, since the reset of the idle index checked
    // below comes with that end and not with the change of state.
    l.Frames(4);
    EXPECT_EQ(l.aiming->sprite, "a1");
    EXPECT_EQ(l.crosshair->idleIndex, 0);  // the finished aiming frames reset the others

    l.motor->SetAiming(false);
    l.Frames(1);
    EXPECT_TRUE(l.idle->gameObject().activeSelf());
    // Without the reset of the idle index the sprite would still read "rest".
    l.Frames(4);
    EXPECT_EQ(l.idle->sprite, "i2");  // played again on re-entry
    EXPECT_EQ(l.crosshair->aimingIndex, 0);
}

// Follows one shot from the port to the return of idle. Both values of `isKillable` go through the
// same timeline and differ just in the skull.
TEST(Crosshair, AShotAtAnEnemyPlaysTheShootingShapeAndClearsWithinAFraction) {
    for (bool killable : {true, false}) {
        Level l;
        l.motor->SetAiming(true);
        // Lets the aiming state settle first, then sets the camera flags with no tick between them
        // and the shot, so the shot reads these values and not a new prediction.
        l.Frames(5);
        l.cam->isGotEnemy = true;
        l.cam->isKillable = killable;
        ASSERT_EQ(l.e.Port<kit::ShotPort>(), l.crosshair) << "the crosshair takes the gun's shot feedback";
        // The call is made on the port, as a gun would make it, so it also covers the crosshair's
        // registration. The second field tells whether the shot came from a sniper.
        l.e.Port<kit::ShotPort>()->PlayerShot({&l.gun->gameObject(), false});
        ASSERT_TRUE(l.crosshair->isShooting);
        // The camera keeps predicting while aiming; hold its flags for this check.
        l.motor->SetAiming(false);
        l.Frames(1);
        EXPECT_TRUE(l.shooting->gameObject().activeSelf());
        EXPECT_FALSE(l.aiming->gameObject().activeSelf());
        // The add-on is switched through its component's enabled flag, whereas the four shapes are
        // switched through their objects' active flag.
        EXPECT_TRUE(l.addOn->enabled());
        EXPECT_EQ(l.skull->activeSelf(), killable);
        l.Frames(12);  // three frames of 0.05 s
        EXPECT_EQ(l.shooting->sprite, "s2");
        EXPECT_EQ(l.addOn->sprite, "b2");
        // Twenty-six frames after entry is 0.43 s. The three sprites take 0.15 s and the burst
        // goes 0.2 s later, at about 0.35 s, so the check has some frames to spare.
        l.Frames(14);  // the burst is gone 0.2 s later
        EXPECT_FALSE(l.addOn->enabled());
        // That makes 52 frames since entry, or 0.87 s, just past the 0.8 s at which the flag
        // clears. The next frame is the first in which idle can take over.
        l.Frames(26);  // 0.8 s after entry the flag is clear and idle is back
        EXPECT_FALSE(l.crosshair->isShooting);
        l.Frames(1);
        EXPECT_TRUE(l.idle->gameObject().activeSelf());
        EXPECT_FALSE(l.shooting->gameObject().activeSelf());
    }
}

// Recomputes the fade next to the controller and compares frame by frame, so a wrong rate shows at
// the first frame and not just in the end value.
TEST(Crosshair, TheScopeHidesEveryShapeAndFadesTheLayerAtRateFive) {
    Level l(kit::WeaponType::Sniper);
    // With this step stored as 0 the layer would not fade at all, which is what the next test
    // checks.
    l.Store("tutorialFirstStep", 1);
    l.cam->SetEnabled(false);  // the flags are set by hand here, not predicted
    // The level's start and the first idle frame pass at full alpha, so the expected fade can
    // begin from exactly 1.
    l.Frames(1);
    l.motor->SetAiming(true);
    l.motor->IsZooming = true;
    l.cam->isGotEnemy = true;
    float expected = 1;
    for (int i = 0; i < 30; ++i) {
        l.cam->isGotEnemy = true;
        l.Frames(1);
        // Each frame closes 1/12 of the gap to zero: 1 becomes 0.917, then 0.840, and about 0.07
        // is left after 30 frames. The alpha approaches zero without reaching it, hence the exact
        // check on the target alone.
        expected += (0 - expected) * static_cast<float>(kFrame * 5);
        ASSERT_NEAR(l.crosshair->currentAlpha, expected, 1e-4) << "frame " << i;
    }
    EXPECT_NEAR(l.layer->GetComponent<engine::CanvasGroup>()->alpha, expected, 1e-4);
    EXPECT_FLOAT_EQ(l.crosshair->targetAlpha, 0);
    for (auto* image : {l.idle, l.moving, l.aiming, l.shooting}) EXPECT_FALSE(image->gameObject().activeSelf());
    // The enemy tint goes to the hidden shapes as well as to the dot, so a shape that comes back
    // after the scope already has the right colour.
    EXPECT_EQ(l.dot->color, (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(l.idle->color, (engine::Color{0, 1, 0, 1}));
}

// Uses the same scope state as the fade test. Ten frames of that fade would bring the alpha down
// to about 0.42, so a value of exactly 1 shows that the tutorial step holds it.
TEST(Crosshair, DuringTheFirstTutorialStepTheLayerAlphaIsLeftAlone) {
    Level l(kit::WeaponType::Sniper);
    l.Store("tutorialFirstStep", 0);
    l.motor->SetAiming(true);
    l.motor->IsZooming = true;
    l.Frames(10);
    EXPECT_FLOAT_EQ(l.crosshair->currentAlpha, 1);
    EXPECT_FLOAT_EQ(l.layer->GetComponent<engine::CanvasGroup>()->alpha, 1);
}

// Three effects of one shot, each with its own condition: the pulse follows the stored switch, the
// shooting flag follows the camera's enemy flag, and the tutorial step follows the shot's sniper
// flag. The last case separates them, with a pulse and a step but no shooting flag.
TEST(ShotFeedback, HapticsTheShootingFlagAndTheSniperTutorialStep) {
    struct Case {
        bool haptics, gotEnemy, sniper;
    };
    for (Case c : {Case{true, true, true}, Case{false, false, false}, Case{true, false, true}}) {
        Level l;
        l.Store("HapticsStatus", c.haptics ? 1 : 0);
        l.Frames(1);
        // Set after the tick, because the aim camera may write its own prediction during one.
        l.cam->isGotEnemy = c.gotEnemy;
        // The level holds a pistol in all three cases, so the stored tutorial step can come just
        // from the sniper flag carried by the shot.
        l.e.Port<kit::ShotPort>()->PlayerShot({&l.gun->gameObject(), c.sniper});
        int haptics = 0;
        for (auto& r : l.e.trace().Records())
            if (r.value("kind", "") == "haptic" && r.value("preset", "") == "LightImpact") ++haptics;
        EXPECT_EQ(haptics, c.haptics ? 1 : 0);
        EXPECT_EQ(l.crosshair->isShooting, c.gotEnemy);
        EXPECT_EQ(l.storage->prefs().GetInt("tutorialSecondStep", 0), c.sniper ? 1 : 0);
    }
}

TEST(ShotFeedback, TheReportPlaysAtTheGunAndARoundStrikingASurfaceRingsOffIt) {
    struct Case {
        const char* what;
        const char* struckTag;  // null: the ray struck nothing
        bool ricochet;
    };
    for (Case c : {Case{"cover", "Untagged", true}, Case{"an enemy's body", "Enemy", false},
                   Case{"nothing in range", nullptr, false}}) {
        SCOPED_TRACE(c.what);
        Level l;
        // Added in this test alone; the other shot tests run the same port call with no audio
        // subsystem.
        auto& audio = l.e.AddSubsystem<engine::AudioSystem>(l.e);
        // The clips are registered under the names the shot feedback asks for; their samples are
        // filler, since the checks read the trace.
        for (const char* name : {"gunshot", "ricochet"}) {
            auto clip = std::make_shared<engine::AudioClip>();
            clip->name = name;
            clip->samples.assign(100, 0.5f);
            audio.AddClip(clip);
        }
        l.Frames(1);
        l.storage->prefs().SetFloat("sfxVolume", 0.5f);  // after the level's start wrote 1
        GameObject* struck = nullptr;
        if (c.struckTag) {
            struck = l.e.CreateObject("Cover1");
            struck->tag = c.struckTag;
        }
        // The point is passed even when nothing was struck, so the missing ricochet in that case
        // depends on the null object and not on the position.
        l.e.Port<kit::ShotPort>()->PlayerShot({&l.gun->gameObject(), false, struck, engine::Vec3(0, 1, 9)});
        std::vector<engine::Json> sounds;
        for (auto& r : l.e.trace().Records())
            if (r.value("kind", "") == "sound") sounds.push_back(r);
        // A hard assert, because the code below indexes into the list.
        ASSERT_EQ(sounds.size(), c.ricochet ? 2u : 1u);
        EXPECT_EQ(sounds[0]["clip"], "gunshot");
        EXPECT_EQ(sounds[0]["source"], "Gun");
        EXPECT_FLOAT_EQ(sounds[0]["volume"].get<float>(), 0.3f) << "0.6 of the stored effects volume";
        if (!c.ricochet) continue;
        EXPECT_EQ(sounds[1]["clip"], "ricochet");
        EXPECT_EQ(sounds[1]["source"], "Cover1");
        EXPECT_EQ(sounds[1]["at"], engine::Json::array({0.0, 1.0, 9.0}));
    }
}

// ---- the gun model ----

struct GunModel {
    // A portrait screen with one gun model turned to 30 degrees. The engine is declared first
    // because the input reference is initialised from it.
    engine::Engine e;
    engine::Input& input = e.AddSubsystem<engine::Input>(e);
    game::GunRotateWithFinger* gun = nullptr;
    GunModel() {
        engine::Log::SetConsole(false);
        // A height of 1920 puts the drag border at 1920 / 1.5 = 1280, and y grows upwards, so
        // touches must start above 1280 to turn the gun.
        input.SetScreenSize({1080, 1920});
        GameObject* go = e.CreateObject("GunModel");
        // Set before the component is added, so the component takes 30 as the angle to return to.
        // It is also far enough from 0 that these small turns never wrap past 360.
        go->transform().SetEulerAngles({0, 30, 0});
        gun = go->AddComponent<game::GunRotateWithFinger>();
        gun->slowRotationSpeed = 0;  // keep the idle spin out of the angle checks
        // 55 frames are 0.92 s, a little over the start-up time; the first test asserts `runFunc`
        // to confirm that it is over.
        Frames(55);                  // 0.85 s start-up
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Tick(kFrame);
    }
    float Y() const { return gun->transform().eulerAngles().y; }
    // Gives each touch phase a frame of its own, so the component sees the press, the move and the
    // release one after the other.
    void Drag(float y, float fromX, float toX) {
        input.InjectTouch(1, engine::TouchPhase::Began, fromX, y);
        Frames(1);
        input.InjectTouch(1, engine::TouchPhase::Moved, toX, y);
        Frames(1);
        input.InjectTouch(1, engine::TouchPhase::Ended, toX, y);
        Frames(1);
    }
};

TEST(GunRotateWithFinger, DragsOnlyInTheUpperThirdAndReturnsAfterAPause) {
    GunModel m;
    ASSERT_TRUE(m.gun->runFunc);
    EXPECT_NEAR(m.gun->initialYRotation, 30, 1e-3);
    m.Drag(1000, 500, 600);  // below 1920 / 1.5: ignored
    EXPECT_NEAR(m.Y(), 30, 1e-3);
    // The rate is 0.2 degrees per pixel, so 50 pixels take 30 down to 20.
    m.Drag(1500, 500, 550);  // 50 px left-to-right turns 10 degrees the other way
    EXPECT_NEAR(m.Y(), 20, 1e-3);
    EXPECT_FALSE(m.gun->isSlowRotating);
    m.Frames(88);  // within the 1.5 s pause
    EXPECT_NEAR(m.Y(), 20, 1e-3);
    // The total since the release is 188 frames, or 3.13 s, which covers the pause and the return,
    // 1.5 s each.
    m.Frames(100);  // the 1.5 s return is done
    EXPECT_NEAR(m.Y(), 30, 1e-3);
    // The flag returns even though the spin speed is zero here, so it tells of the state and not
    // of visible motion.
    EXPECT_TRUE(m.gun->isSlowRotating);
}

TEST(GunRotateWithFinger, ANewDragAbortsTheReturn) {
    GunModel m;
    m.Drag(1500, 500, 550);
    m.Frames(90 + 30);  // half-way into the return
    float midway = m.Y();
    // The bounds just require that the return has begun and has not finished, without fixing its
    // easing curve.
    EXPECT_GT(midway, 20.5f);
    EXPECT_LT(midway, 29.5f);
    m.input.InjectTouch(2, engine::TouchPhase::Began, 500, 1500);
    m.Frames(1);
    // Read again after the press, since the return may still have moved the gun in the frame
    // before the touch was seen. Five more pixels then turn it 1 degree from this value.
    midway = m.Y();
    m.input.InjectTouch(2, engine::TouchPhase::Moved, 505, 1500);
    m.Frames(1);
    float dragged = m.Y();
    EXPECT_NEAR(dragged, midway - 1, 0.05);
    // 200 frames are 3.33 s, longer than pause and return together, so a timer left over from the
    // first drag would show.
    m.Frames(200);  // still held: no return, no spin
    EXPECT_NEAR(m.Y(), dragged, 1e-3);
    EXPECT_FALSE(m.gun->isSlowRotating);
}

// ---- free look ----

TEST(CameraController, DragTurnsBothAnglesAndAnEdgeKeepsTurning) {
    engine::Engine e;
    engine::Input& input = e.AddSubsystem<engine::Input>(e);
    input.SetScreenSize({1000, 500});
    auto* look = e.CreateObject("Look")->AddComponent<game::CameraController>();
    input.InjectTouch(1, engine::TouchPhase::Began, 500, 250);
    e.Tick(kFrame);
    input.InjectTouch(1, engine::TouchPhase::Moved, 530, 270);
    e.Tick(kFrame);
    EXPECT_NEAR(look->MousePosition.x, 20 * 2 * kFrame, 1e-4);
    EXPECT_NEAR(look->MousePosition.y, -30 * 2 * kFrame, 1e-4);
    engine::Vec2 before = look->MousePosition;
    input.InjectTouch(1, engine::TouchPhase::Moved, 950, 270);  // into the right strip
    e.Tick(kFrame);
    input.InjectTouch(1, engine::TouchPhase::Stationary, 950, 270);
    // Taken after the frame that handled the jump to the strip, so the 420 pixels of that move do
    // not count towards the edge turning.
    before = look->MousePosition;
    // A finger at rest in the strip acts like a steady drag of 10 pixels a frame, which adds up to
    // -3.33 over ten frames.
    for (int i = 0; i < 10; ++i) e.Tick(kFrame);
    EXPECT_NEAR(look->MousePosition.y - before.y, -10 * 10 * 2 * kFrame, 1e-3);  // resting finger keeps turning
    input.InjectTouch(1, engine::TouchPhase::Ended, 950, 270);
    // The release gets one frame to be handled; from then on the angles must stay exactly equal.
    e.Tick(kFrame);
    before = look->MousePosition;
    e.Tick(kFrame);
    EXPECT_EQ(look->MousePosition, before);
    EXPECT_FALSE(look->isDragging);
}

}  // namespace
