// Slow motion and the kill camera: the time manager's linear climb in real time, and the kill
// camera's 0.35 slow motion, its 1.8 s drift and its 2 s life in game time.
#include "engine/render/Render.h"
#include "game/bullettime/BulletTime.h"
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

}  // namespace
}  // namespace enemytest
