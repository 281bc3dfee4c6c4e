// The in-level tutorial inside a small level: the level scene manager decides at start whether
// the tutorial root or the touch overlay shows, the aim camera looks at an "Enemy" box (or at
// nothing once it is moved away), and the player's shots reach the crosshair's shot feedback as
// the gun delivers them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/aiming/CrosshairController.h"
#include "game/level/GameManager.h"
#include "game/level/LevelPorts.h"
#include "game/tutorial/TutorialManager.h"
#include "kit/CharacterMotor.h"
#include "kit/Gun.h"
#include "kit/Ports.h"
#include "kit/ThirdPersonCamera.h"
#include "kit/ThirdPersonInput.h"
#include "monetization/RemoteData.h"
#include "tests/support/Registration.h"
#include "tests/support/ScenarioHost.h"
#include "tests/support/TempDir.h"

namespace {

using engine::GameObject;
// Builds a small level by hand around the real tutorial, game manager, aim camera and crosshair,
// and ticks it at a fixed 60 frames per second. Lesson writes the stored progress first and
// creates the scene after it, because the choice of step is made when the scene starts. A test
// then changes the aim, the enemy or the stored values, runs a few frames and reads which objects
// are active. The last part starts the full game through the host instead, to see the same first
// step in the shipped scene.
constexpr double kFrame = 1.0 / 60;

// The defaults describe a new installation. The cases fill the fields by position, so {1, 7, 0}
// means first step done, index 7, sniper not fired; reordering the fields would silently change
// every case.
struct Stored {
    int firstStep = 0;
    int unlockedLevels = 0;
    int secondStep = 0;
};

// Owns the engine and the temporary storage folder, and keeps plain pointers to objects that
// belong to the engine. The folder is declared before the engine, so it is still there while the
// engine goes away. The pointers and the reference e are of no use once the engine has been reset.
struct Lesson {
    testsupport::TempDir dir{"qm-tutorial"};
    std::unique_ptr<engine::Engine> owned = std::make_unique<engine::Engine>();
    engine::Engine& e = *owned;
    engine::Prefs* prefs = nullptr;
    GameObject *player = nullptr, *enemy = nullptr, *cf2 = nullptr, *root = nullptr;
    GameObject *fireBtn, *instructionsParent, *hand, *aimHand, *aimRef, *aimTrackpad, *sniperTutorial,
        *sniperText, *sniperHand, *sniperDark;
    engine::Text* instructions = nullptr;
    kit::CharacterMotor* motor = nullptr;
    kit::ThirdPersonInput* input = nullptr;
    kit::Gun* gun = nullptr;
    game::TutorialManager* tutorial = nullptr;

    // Without a value for remoteTutorial no remote store is created at all, which is a different
    // case from a store that says true or false.
    explicit Lesson(Stored s, std::optional<bool> remoteTutorial = std::nullopt) {
        testsupport::RegisterAllTypes();
        engine::Log::SetConsole(false);
        e.trace().KeepInMemory(true);
        std::string error;
        auto opened = engine::Storage::Open(dir.Path(), &e.trace(), &error);
        // An exception ends the test at once; the lines below cannot work without storage.
        if (!opened) throw std::runtime_error(error);
        prefs = &e.AddSubsystem<engine::Storage>(std::move(*opened)).prefs();
        e.AddSubsystem<engine::DeviceServices>(e);
        e.AddSubsystem<engine::Input>(e).SetScreenSize({1920, 1080});
        e.AddSubsystem<engine::PhysicsSystem>(e);
        prefs->SetInt("StartCutScene", 6676);
        // Written before any scene object exists, so the first tick already finds the progress of
        // the case.
        prefs->SetInt("tutorialFirstStep", s.firstStep);
        prefs->SetInt("UnlockedLevels", s.unlockedLevels);
        prefs->SetInt("tutorialSecondStep", s.secondStep);

        if (remoteTutorial) {
            // The remote store as the first scene leaves it, its default for "Tutorial" set.
            auto* store = e.CreateObject("RemoteData")->AddComponent<RemoteData>();
            store->ConfigData.booleanData.Tutorial = *remoteTutorial;
        }

        player = e.CreateObject("Player");
        player->tag = "Player";
        GameObject* gunObject = e.CreateObject("Gun", &player->transform());
        gun = gunObject->AddComponent<kit::Gun>();
        motor = player->AddComponent<kit::CharacterMotor>();
        motor->pistols = {kit::WeaponDescription{gunObject, gun}};
        input = player->AddComponent<kit::ThirdPersonInput>();
        auto* cam = e.CreateObject("AimCamera")->AddComponent<kit::ThirdPersonCamera>();
        cam->Target = player;

        // A wide "Enemy" wall ahead of the view.
        enemy = e.CreateObject("Enemy");
        enemy->tag = "Enemy";
        enemy->transform().SetLocalPosition({0, 1, 20});
        // Inactive while the collider is added and sized, so that it becomes active with its full
        // size. The box is 1 deep around z = 20, which puts its near face at 19.5.
        enemy->SetActive(false);
        enemy->AddComponent<engine::BoxCollider>()->size = {60, 60, 1};
        enemy->SetActive(true);

        cf2 = e.CreateObject("CF2");
        // The overlay starts hidden, so finding it active later shows that the game turned it on.
        cf2->SetActive(false);
        auto* gm = e.CreateObject("GameManager")->AddComponent<game::GameManager>();
        gm->Player = player;
        gm->CF2 = cf2;
        gm->secondCanvas = e.CreateObject("SecondCanvas");
        gm->uiElements = e.CreateObject("UIElements");
        auto* crosshair = e.CreateObject("Crosshair")->AddComponent<game::CrosshairController>();
        crosshair->_thirdPersonCamera = cam;

        root = e.CreateObject("TutorialObj");
        // The root stays inactive while its children and the manager are put together, so the
        // manager's fields are filled before the root is shown.
        root->SetActive(false);
        gm->tutorialObj = root;
        // Without a parent the child goes under the tutorial root. Children start inactive unless
        // asked otherwise, so a test that finds one active knows the tutorial showed it.
        auto child = [&](const char* name, GameObject* parent, bool active = false) {
            GameObject* go = e.CreateObject(name, &(parent ? parent : root)->transform());
            go->SetActive(active);
            return go;
        };
        fireBtn = child("FireBtn", nullptr);
        instructionsParent = child("Instructions", nullptr);
        // Active in itself, so that it appears together with its parent.
        instructions = child("InstructionsText", instructionsParent, true)->AddComponent<engine::Text>();
        hand = child("Hand", nullptr);
        hand->AddComponent<engine::Image>();
        aimHand = child("AimHand", nullptr);
        aimRef = child("AimRef", nullptr);
        aimTrackpad = child("AimTrackpad", nullptr);
        sniperTutorial = child("SniperTutorial", nullptr);
        // Inactive even inside its own group, unlike the hand and the dark screen beside it: the
        // manager has to turn on both the group and this text.
        sniperText = child("InstructionsSniper", sniperTutorial);
        sniperHand = child("SniperHand", sniperTutorial, true);
        sniperHand->AddComponent<engine::Image>();
        sniperDark = child("SniperScreenDark", sniperTutorial, true);
        tutorial = root->AddComponent<game::TutorialManager>();
        tutorial->handAnimation = {"icon_hand_0", "icon_hand_5", "icon_hand_9"};
        tutorial->instructions = instructions;
        tutorial->instructionsSniper = sniperText->AddComponent<engine::Text>();
        tutorial->fireBtn = fireBtn;
        tutorial->instructionsParent = instructionsParent;
        tutorial->hand = hand;
        tutorial->aimHand = aimHand;
        tutorial->aimRef = aimRef;
        tutorial->aimTrackpad = aimTrackpad;
        tutorial->sniperTutorial = sniperTutorial;
        tutorial->sniperHand = sniperHand;
        tutorial->sniperScreenDark = sniperDark;
    }
    ~Lesson() {
        owned.reset();
        // The pointer is static and outlives the engine. It is cleared after the engine is gone,
        // so the next Lesson does not start with a pointer to an object of this one.
        RemoteData::Instance = nullptr;
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) e.Tick(kFrame);
    }
    void Aim(bool on) { motor->SetAiming(on); }
    /// A shot that consumed a bullet, as the gun reports it.
    void Shoot() { e.Port<kit::ShotPort>()->PlayerShot({&gun->gameObject(), false}); }
    int Logged(const std::string& text) {
        int n = 0;
        for (auto& r : e.trace().Records())
            if (r.value("kind", "") == "log" && r.value("text", "") == text) ++n;
        return n;
    }
};

TEST(Tutorial, SceneStartShowsTheStepThatIsDue) {
    struct Case {
        const char* what;
        Stored stored;
        bool root, overlay, firstStep, sniperStep;
    };
    // The first step goes before the sniper step: at index 7 with neither done, the first one
    // shows. It also keeps the overlay hidden, while the sniper step leaves it on, since the
    // player needs the normal controls to reach the rifle.
    for (Case c : {Case{"fresh install", {0, 0, 0}, true, false, true, false},
                   Case{"first step not done at index 7", {0, 7, 0}, true, false, true, false},
                   Case{"index 7 after the first step", {1, 7, 0}, true, true, false, true},
                   Case{"index 7 replayed after the sniper shot", {1, 7, 1}, true, true, false, false},
                   Case{"any other level", {1, 3, 0}, false, true, false, false}}) {
        Lesson l(c.stored);
        l.Frames(3);
        // activeSelf ignores the parents, so each object is judged by its own switch even where
        // the root is hidden.
        EXPECT_EQ(l.root->activeSelf(), c.root) << c.what;
        EXPECT_EQ(l.cf2->activeSelf(), c.overlay) << c.what;
        EXPECT_EQ(l.instructionsParent->activeSelf(), c.firstStep) << c.what;
        EXPECT_EQ(l.fireBtn->activeSelf(), c.firstStep) << c.what;
        EXPECT_EQ(l.sniperTutorial->activeSelf(), c.sniperStep) << c.what;
        EXPECT_EQ(l.sniperText->activeSelf(), c.sniperStep) << c.what;
        EXPECT_EQ(l.Logged("Entering the second step."), c.sniperStep ? 1 : 0) << c.what;
    }
}

TEST(Tutorial, TheInstructionFollowsAimingAndTheEnemyUnderTheCrosshair) {
    Lesson l({});
    l.Frames(2);
    struct Step {
        const char* what;
        bool aiming, enemyAhead;
        const char* text;
        bool hand, aimHand;
    };
    // All steps run on one Lesson and each starts from the state the last one left, so their order
    // is part of the test: the text has to change back as well as forward.
    for (Step s : {Step{"crouching", false, true, "PRESS THE BUTTON TO AIM", true, false},
                   Step{"aiming at an empty spot", true, false, "SWIPE TO AIM", false, true},
                   Step{"the crosshair onto an enemy", true, true, "RELEASE TO SHOOT", true, false},
                   Step{"off the enemy again", true, false, "SWIPE TO AIM", false, true},
                   Step{"the weapon lowered", false, false, "PRESS THE BUTTON TO AIM", true, false}}) {
        l.enemy->SetActive(s.enemyAhead);
        l.Aim(s.aiming);
        // One frame for the aim camera to look, one for the tutorial to read it.
        l.Frames(2);
        EXPECT_EQ(l.instructions->text, s.text) << s.what;
        EXPECT_EQ(l.hand->activeSelf(), s.hand) << s.what;
        EXPECT_EQ(l.aimHand->activeSelf(), s.aimHand) << s.what;
        // The trackpad follows aiming alone. With an enemy under the crosshair it stays on,
        // although the swiping hand has already given way to the firing hand.
        EXPECT_EQ(l.aimTrackpad->activeSelf(), s.aiming) << s.what;
        EXPECT_TRUE(l.root->activeSelf()) << s.what;
    }
}

TEST(Tutorial, OnlyAShotAtAnEnemyFinishesTheFirstStep) {
    Lesson l({});
    l.Frames(2);
    l.enemy->SetActive(false);
    l.Aim(true);
    // Gives the aim camera time to look at the empty spot before the shot is reported.
    l.Frames(2);
    l.Shoot();
    l.Frames(3);
    EXPECT_TRUE(l.root->activeSelf()) << "a shot at nothing";
    // The stored 0 is still there; the default of -1 would show a key that had been removed.
    EXPECT_EQ(l.prefs->GetInt("tutorialFirstStep", -1), 0);
    EXPECT_FALSE(l.cf2->activeSelf());

    l.enemy->SetActive(true);
    // The wall is back, but the shot counts only after the camera has seen it and the tutorial has
    // read that.
    l.Frames(2);
    l.Shoot();
    l.Frames(2);
    EXPECT_EQ(l.prefs->GetInt("tutorialFirstStep", -1), 1);
    EXPECT_FALSE(l.root->activeSelf());
    EXPECT_TRUE(l.cf2->activeSelf());
    EXPECT_FALSE(l.tutorial->tutorialFirstStep);
    // Back behind cover, not aiming.
    EXPECT_FALSE(l.input->zoomInput);
    EXPECT_FALSE(l.motor->IsAiming);
}

TEST(Tutorial, TheRemoteSwitchOffNeverShowsTheFirstStep) {
    Lesson l({}, /*remoteTutorial=*/false);
    // Checked after every frame, because a step that flashes up for one frame would be gone by the
    // end.
    for (int i = 0; i < 10; ++i) {
        l.Frames(1);
        EXPECT_FALSE(l.instructionsParent->activeSelf()) << "frame " << i;
        EXPECT_FALSE(l.hand->activeSelf()) << "frame " << i;
    }
    // Switched off, the step is stored as done without any shot, and the normal controls take
    // over.
    EXPECT_EQ(l.prefs->GetInt("tutorialFirstStep", -1), 1);
    EXPECT_FALSE(l.root->activeSelf());
    EXPECT_TRUE(l.cf2->activeSelf());
}

TEST(Tutorial, TheHandCyclesItsFramesThenPauses) {
    Lesson l({});
    // One frame for the tutorial to start before the images are followed.
    l.Frames(1);
    auto* image = l.hand->GetComponent<engine::Image>();
    std::vector<std::string> seen;
    // 150 frames are 2.5 s. One round takes three times 0.025 s plus the pause of 1 s, a little
    // over 1 s, so a second round surely begins.
    for (int i = 0; i < 150; ++i) {
        l.Frames(1);
        // Only changes are noted, so an image that stays up for several frames, as in the pause,
        // gives one entry. At 1/60 s a frame is shorter than 0.025 s, so no image is skipped.
        if (!image->sprite.empty() && (seen.empty() || seen.back() != image->sprite)) seen.push_back(image->sprite);
    }
    // Three frames 0.025 s apart, a 1 s pause, and the three again.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 3),
              (std::vector<std::string>{"icon_hand_0", "icon_hand_5", "icon_hand_9"}));
    EXPECT_EQ(seen[3], "icon_hand_0");
}

TEST(Tutorial, StartTwoOnReachingIndexEight) {
    struct Case {
        const char* what;
        Stored stored;
        bool root, overlay, firstStep, secondStep;
    };
    // The stored index decides here, not the level reached: with 8 stored the tutorial closes,
    // with 7 still stored the sniper step shows. An unfinished first step goes before both.
    for (Case c : {Case{"the usual arrival: 8 stored", {1, 8, 0}, false, true, false, false},
                   Case{"first step never done", {0, 8, 0}, true, false, true, false},
                   Case{"7 still stored", {1, 7, 0}, true, true, false, true}}) {
        // The scene started at index 7; the level moves on to index 8.
        Lesson l({c.stored.firstStep, 7, 0});
        l.Frames(2);
        l.prefs->SetInt("UnlockedLevels", c.stored.unlockedLevels);
        auto* port = l.e.Port<game::TutorialPort>();
        // The port has to be there before the call below goes through it.
        ASSERT_TRUE(port) << c.what;
        port->StartTutorialTwo();
        l.Frames(2);
        EXPECT_EQ(l.root->activeSelf(), c.root) << c.what;
        EXPECT_EQ(l.cf2->activeSelf(), c.overlay) << c.what;
        EXPECT_EQ(l.tutorial->tutorialFirstStep, c.firstStep) << c.what;
        EXPECT_EQ(l.tutorial->tutorialSecondStep, c.secondStep) << c.what;
        EXPECT_EQ(l.instructionsParent->activeSelf(), c.firstStep) << c.what;
        EXPECT_EQ(l.sniperTutorial->activeSelf(), c.secondStep) << c.what;
    }
}

// ---- through the game ----

struct GameRun {
    std::unique_ptr<host::Host> host;
    engine::Engine& e() { return host->engine(); }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * host->fps()); ++i) host->Frame();
    }
};

// Reports a failed start here and still returns the run, so the caller has to check the host
// before using it.
GameRun Start(const engine::Json& scenario) {
    std::string error;
    GameRun run{testsupport::StartScenario(scenario, "tutorial.json", &error, {.autoplay = false})};
    EXPECT_TRUE(run.host) << error;
    return run;
}

TEST(TutorialInTheGame, AFreshInstallShowsTheFirstStepWithTheSceneDefault) {
    struct Case {
        const char* what;
        engine::Json remote;
        bool shown;
    };
    for (const Case& c : {Case{"scene default", engine::Json::object(), true}}) {
        engine::Json sc = {{"prefs", {{"StartCutScene", 6676}}}, {"start_scene", "Level"}};
        if (!c.remote.empty()) sc["remote"] = c.remote;
        GameRun run = Start(sc);
        ASSERT_TRUE(run.host) << c.what;
        bool everShown = false;
        // 300 frames, 5 s at 60 frames per second. The text is looked up anew in each one, since
        // the object may not be found in the first frames.
        for (int i = 0; i < 5 * 60; ++i) {
            run.host->Frame();
            if (GameObject* text = run.e().Find("Canvas/TutorialObj/Instructions/InstructionsText"))
                if (text->GetComponent<engine::Text>()->text == "PRESS THE BUTTON TO AIM") everShown = true;
        }
        EXPECT_EQ(everShown, c.shown) << c.what;
        auto* storage = run.e().Get<engine::Storage>();
        ASSERT_TRUE(storage);
        // The scenario does not set this key, so reading 0 and not the default of -1 shows that
        // the game itself stored the step as not yet done.
        EXPECT_EQ(storage->prefs().GetInt("tutorialFirstStep", -1), c.shown ? 0 : 1) << c.what;
    }
}

}  // namespace
