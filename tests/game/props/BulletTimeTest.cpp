// Slow motion and the kill camera: the time manager's linear climb in real time, the kill
// camera's 0.35 slow motion, its 1.8 s drift and its 2 s life in game time, the flying bullet
// that hands the view back at the first trigger it enters, the scene bullet launcher, and how the
// bullet camera's end meets the slow motion its own hit starts.
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"
#include "game/bullettime/BulletTime.h"
#include "kit/Projectile.h"
#include "kit/ThirdPersonCamera.h"
#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

class BulletTime : public Arena {
protected:
    /// The main camera with the kit's gameplay camera on it, aimed at `hitPoint`.
    kit::ThirdPersonCamera* MainCamera(Vec3 hitPoint) {
        GameObject* main = e->CreateObject("Main Camera");
        main->tag = "MainCamera";
        main->AddComponent<engine::Camera>();
        auto* tpc = main->AddComponent<kit::ThirdPersonCamera>();
        tpc->HitPoint = hitPoint;
        return tpc;
    }
    /// A bullet object as a template would make it: a body, a mesh, three children (the middle
    /// one carries the camera inside the bullet) and the flight.
    game::AS_Rotation* FlyingBullet(Vec3 at, float speed) {
        GameObject* go = e->CreateObject("SloMoBullet");
        go->SetActive(false);
        go->transform().SetLocalPosition(at);
        go->AddComponent<engine::SphereCollider>()->radius = 0.1f;
        go->AddComponent<engine::Rigidbody>()->isKinematic = true;
        go->AddComponent<engine::MeshRenderer>();
        for (const char* name : {"Trail", "BulletCam", "Glow"}) e->CreateObject(name, &go->transform());
        go->transform().GetChild(1)->gameObject().AddComponent<engine::Camera>();
        auto* flight = go->AddComponent<game::AS_Rotation>();
        flight->MovingSpeed = speed;
        go->SetActive(true);
        return flight;
    }
};

TEST_F(BulletTime, AFlyingBulletEndsAtTheFirstTriggerItEntersAndGivesTheViewBack) {
    struct Case {
        bool trigger;      // a trigger volume of something unrelated lies on the way
        double seconds;    // game time flown
        float expectedZ;   // where the bullet is, when it still exists
    };
    const Case cases[] = {
        {false, 1.0, 4.0f},   // 4 m/s for 1 s, straight at the hit point
        {false, 4.0, 10.0f},  // arrives and stays: no overshoot
        {true, 4.0, 0},       // gone at the trigger at z = 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger * 10 + c.seconds);
        auto* tpc = MainCamera(Vec3(0, 1, 10));
        auto* mainCam = tpc->GetComponent<engine::Camera>();
        mainCam->SetEnabled(false);  // the bullet camera has the view
        GameObject* volume = nullptr;
        if (c.trigger) {
            volume = e->CreateObject("PickupZone");
            volume->transform().SetLocalPosition(Vec3(0, 1, 6));
            auto* box = volume->AddComponent<engine::BoxCollider>();
            box->size = Vec3(3, 3, 0.5f);
            box->isTrigger = true;
        }
        auto* flight = FlyingBullet(Vec3(0, 1, 0), 4);
        GameObject* bullet = &flight->gameObject();
        engine::Ref<GameObject> alive = bullet;
        Run(c.seconds);
        if (c.trigger) {
            EXPECT_FALSE(alive) << "destroyed at the trigger";
            EXPECT_TRUE(mainCam->enabled());
        } else {
            ASSERT_TRUE(alive);
            EXPECT_NEAR(bullet->transform().position().z, c.expectedZ, 0.08f);
            EXPECT_NEAR(bullet->transform().position().y, 1, 1e-4f);
            EXPECT_FALSE(mainCam->enabled());
            e->Destroy(bullet);
        }
        e->Destroy(&tpc->gameObject());
        if (volume) e->Destroy(volume);
        Run(1.0 / 60);
    }
}

TEST_F(BulletTime, TheLauncherMakesItsBulletThenPausesAllAudioThreeGameSecondsLater) {
    MainCamera(Vec3(0, 1, 20));
    auto* mainCam = e->FindWithTag("MainCamera")->GetComponent<engine::Camera>();
    GameObject* spawn = Point("BulletSpawn", Vec3(0, 1, 2));
    auto def = std::make_shared<engine::ObjectDef>();
    def->file = "test";
    def->json = {{"name", "LaunchedBullet"}};
    GameObject* root = e->CreateObject("Launcher");
    auto* launcher = root->AddComponent<game::BulletSlowMo>();
    launcher->Bullet = engine::PrefabRef{"test", def};
    launcher->spawnposition = spawn;
    EXPECT_EQ(game::BulletSlowMo::Instance, launcher);
    EXPECT_FALSE(launcher->BulletActive);
    e->trace().KeepInMemory(true);

    e->SetTimeScale(0.5f);
    launcher->Bullet_Spawn();
    EXPECT_TRUE(launcher->BulletActive);
    GameObject* bullet = e->Find("LaunchedBullet");
    ASSERT_TRUE(bullet);
    EXPECT_NEAR(glm::length(bullet->transform().position() - Vec3(0, 1, 2)), 0, 1e-4f);
    EXPECT_FALSE(mainCam->enabled());
    bool logged = false;
    for (auto& r : e->trace().Records())
        logged = logged || (r.value("kind", "") == "log" && r.value("text", "") == "Bullet Instantiated");
    EXPECT_TRUE(logged);

    auto* audio = e->Get<engine::AudioSystem>();
    Run(5.8);  // 2.9 s of game time
    EXPECT_FALSE(audio->paused());
    EXPECT_TRUE(launcher->BulletActive);
    Run(0.3);
    EXPECT_TRUE(audio->paused());
    EXPECT_FALSE(launcher->BulletActive);
}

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
    victim->transform().SetLocalPosition(Vec3(0, 1, 10));
    GameObject* cam = e->CreateObject("KillCam", &victim->transform());
    cam->SetActive(false);
    cam->transform().SetLocalPosition(Vec3(0, 1, -3));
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
