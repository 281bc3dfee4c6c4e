// Slow motion and the kill camera: the time manager's linear climb in real time, the kill
// camera's 0.35 slow motion, its 1.8 s drift and its 2 s life in game time, and how the bullet
// camera's end meets the slow motion its own hit starts.
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "game/bullettime/BulletTime.h"
#include "kit/Projectile.h"
#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

class BulletTime : public Arena {};

TEST_F(BulletTime, TimeManagerClimbsFromATenthToNormalInOnePointEightRealSecondsAndHoldsThere) {
    auto* tm = e->CreateObject("Time")->AddComponent<game::TimeManager>();
    tm->DoSlowotion(0.1f, 2);
    EXPECT_FLOAT_EQ(e->timeScale(), 0.1f);
    Run(1.7, 0.01);
    EXPECT_NEAR(e->timeScale(), 0.95f, 0.011f);
    Run(0.11, 0.01);
    EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
    Run(1, 0.01);
    EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
    e->SetTimeScale(0.01f);  // a settings screen's slow motion climbs back as well
    Run(2, 0.01);
    EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
}

TEST_F(BulletTime, KillCameraSlowsToPointThreeFiveDriftsThenGoesAtTwoGameSeconds) {
    GameObject* main = e->CreateObject("Main Camera");
    main->tag = "MainCamera";
    auto* mainCam = main->AddComponent<engine::Camera>();
    GameObject* victim = e->CreateObject("Victim");
    victim->transform().localPosition = Vec3(0, 1, 10);
    GameObject* cam = e->CreateObject("KillCam", &victim->transform());
    cam->SetActive(false);
    cam->transform().localPosition = Vec3(0, 1, -3);
    cam->AddComponent<engine::Camera>();
    cam->AddComponent<game::RotateCam>();
    cam->SetActive(true);
    EXPECT_FALSE(mainCam->enabled());
    EXPECT_TRUE(device->imageEffects.enabled);
    EXPECT_GE(device->imageEffects.chromaticAberration, 0.8f);
    e->Tick(1.0 / 60);
    EXPECT_FLOAT_EQ(e->timeScale(), 0.35f);
    EXPECT_TRUE(game::RotateCam::rot_cam_on);

    Run(1.75 / 0.35);
    EXPECT_TRUE(game::RotateCam::rot_cam_on);
    Run(0.1 / 0.35);  // 1.8 s of game time: the forward drift stops
    EXPECT_FALSE(game::RotateCam::rot_cam_on);
    EXPECT_TRUE(cam->activeSelf());
    Run(0.25 / 0.35);  // past 2 s
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
    EXPECT_TRUE(mainCam->enabled());
    EXPECT_LT(device->imageEffects.chromaticAberration, 0.8f);
}

/// The level's control canvases as the kill camera sees them: an overlay object carrying the
/// touch-controls layout, shown and hidden through the presentation port.
struct Controls : kit::PresentationPort {
    GameObject* overlay = nullptr;
    void ShowControls(bool shown) override { overlay->SetActive(shown); }
    void PlayConcussion() override {}
    void KillingHeadshot() override {}
};

TEST_F(BulletTime, KillCameraLooksAtTheUpperBodyAndHidesTheTouchControlsWhileItRuns) {
    auto& input = e->AddSubsystem<engine::Input>(*e);
    Controls controls;
    controls.overlay = e->CreateObject("CF2");
    controls.overlay->AddComponent<engine::TouchControlsLayout>()->regions = {
        {"Fire", engine::ControlKind::Button, {0.8f, 0.1f, 0.1f, 0.1f}}};
    controls.ShowControls(false);
    controls.ShowControls(true);  // applies the regions set after it woke
    e->Provide<kit::PresentationPort>(&controls);
    ASSERT_FALSE(input.touchControls().layout().empty());

    // A rocket enemy from the shipped prefab, with its own kill camera.
    auto* rocket = Spawn<game::RocketLauncherEnemy>("prefabs/enemies/rocket.json", Vec3(0, 0, 10),
                                                    [&](game::RocketLauncherEnemy& r) {
                                                        r.coverOne = Point("C1", Vec3(0, 0, 10));
                                                        r.coverTwo = r.coverOne;
                                                    });
    ASSERT_TRUE(rocket);
    Run(0.1);
    const float standing = game::KillCameraFocus(rocket->gameObject()).y;
    EXPECT_GT(standing, 1.0f) << "the chest, not the legs";
    EXPECT_LT(standing, 1.6f) << "the chest, not the head";

    rocket->OnHit(MakeHit(rocket->Health() + 1));
    GameObject* killCam = rocket->killCamera.get();
    ASSERT_TRUE(killCam && killCam->activeSelf());
    EXPECT_FALSE(controls.overlay->activeSelf());
    EXPECT_TRUE(input.touchControls().layout().empty()) << "no controls under the kill camera";
    Run(0.5);
    // It looks at the body's focus: the focus lies straight ahead of it.
    const Vec3 toFocus = glm::normalize(game::KillCameraFocus(rocket->gameObject()) - killCam->transform().position());
    EXPECT_GT(glm::dot(toFocus, killCam->transform().forward()), 0.999f);
    RunUntil([&] { return !killCam->activeSelf(); }, 3.0 / 0.35);
    EXPECT_FALSE(killCam->activeSelf());
    EXPECT_TRUE(controls.overlay->activeSelf()) << "the controls it hid come back";
    EXPECT_FALSE(input.touchControls().layout().empty());
    EXPECT_LT(game::KillCameraFocus(rocket->gameObject()).y, standing - 0.5f) << "the focus follows the body down";
    e->Withdraw<kit::PresentationPort>(&controls);
}

// The player's bullet arrives during its bullet camera (time scale 0.05). Its own end sets normal
// speed; a hit that kills a rocket enemy starts that enemy's 0.3 death slow motion in the same
// frame, and it must stand: then the kill camera's 0.35 from its first frame, the enemy's reset
// to 1 after 1.5 s of game time (with the kill report), and the kill camera gone at 2 s.
TEST_F(BulletTime, ABulletsArrivalEndsItsBulletTimeWithoutUndoingTheSlowMotionItsHitStarts) {
    struct Case {
        const char* what;
        bool kills;
        float arrivalFrame;  // time scale at the end of the arrival frame
        float nextFrame;
    };
    for (const Case& c : {Case{"a wounding hit", false, 1.0f, 1.0f}, Case{"a killing hit", true, 0.3f, 0.35f}}) {
        SCOPED_TRACE(c.what);
        auto* rocket = Spawn<game::RocketLauncherEnemy>("prefabs/enemies/rocket.json", Vec3(0, 0, 10),
                                                        [&](game::RocketLauncherEnemy& r) {
                                                            r.coverOne = Point("C1", Vec3(0, 0, 10));
                                                            r.coverTwo = r.coverOne;
                                                        });
        ASSERT_TRUE(rocket);
        Run(0.1);
        const int killsBefore = spy.killed;
        GameObject* bulletObject = e->CreateObject("Bullet");
        bulletObject->SetActive(false);
        auto* bullet = bulletObject->AddComponent<kit::Projectile>();
        bullet->Speed = 100;
        bullet->Distance = 0.01f;
        bullet->Direction = Vec3(0, 0, 1);
        bullet->Target = &rocket->gameObject();
        bullet->Hit = MakeHit(c.kills ? rocket->Health() + 1 : 1);
        bulletObject->SetActive(true);
        e->SetTimeScale(0.05f);

        e->Tick(1.0 / 60);
        const double hitAt = e->time().time;
        ASSERT_EQ(rocket->isDead, c.kills);
        EXPECT_FLOAT_EQ(e->timeScale(), c.arrivalFrame);
        e->Tick(1.0 / 60);
        EXPECT_FLOAT_EQ(e->timeScale(), c.nextFrame);
        if (!c.kills) {
            rocket->gameObject().SetActive(false);
            continue;
        }
        GameObject* killCam = rocket->killCamera.get();
        ASSERT_TRUE(killCam);
        EXPECT_TRUE(killCam->activeSelf());
        RunUntil([&] { return spy.killed > killsBefore; }, 2.0 / 0.35);
        EXPECT_EQ(spy.killed, killsBefore + 1) << "the kill is reported when the death slow motion ends";
        EXPECT_NEAR(e->time().time - hitAt, 1.5, 0.02);
        EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
        EXPECT_TRUE(killCam->activeSelf()) << "the kill camera runs its own 2 s";
        Run(0.6);
        EXPECT_FALSE(killCam->activeSelf());
        EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
    }
}

}  // namespace
}  // namespace enemytest
