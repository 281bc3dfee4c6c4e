// Level props: barrel blasts (falloff, spared heads, chains that meet each prop once), the car
// alarm, the boss introduction's level gate and length, and the level-gated costumes.
#include "engine/tween/Tween.h"
#include "game/progression/StoredKeys.h"
#include "game/props/Props.h"
#include "tests/game/enemies/EnemyFixture.h"
#include "tests/support/TraceQueries.h"

namespace enemytest {
namespace {

using game::InteractableProps;

class Props : public Arena {
protected:
    InteractableProps* Barrel(Vec3 at, float radius = 10) {
        GameObject* go = e->CreateObject("Barrel");
        go->tag = "Destructable";
        go->layer = e->NameToLayer("Props");
        go->transform().SetLocalPosition(at);
        go->AddComponent<engine::BoxCollider>()->size = Vec3(0.6f, 1, 0.6f);
        auto* b = go->AddComponent<InteractableProps>();
        b->oilBarrel = true;
        b->explosionRadius = radius;
        return b;
    }
    /// A rifle enemy with plenty of health, its head at `headScale`.
    game::EnemyAI* Target(Vec3 at, float headScale) {
        auto* r = Spawn<game::EnemyAI>("prefabs/enemies/rifle.json", at, [&](game::EnemyAI& r) {
            r.isAlerted = false;
            r.pathPoints.push_back(Point("P", at));
        });
        Run(1.0 / 60);
        r->health->Health = r->health->MaxHealth = 100000;
        r->transform().Find("Head")->gameObject().GetComponent<kit::BodyPartHealth>()->DamageScale = headScale;
        return r;
    }
    int ExplosionHits() {
        // Each blast on the body part (its forward to the enemy's root is a second record).
        return testsupport::Count(e->trace().Records(), "hit", "target", "Body");
    }
};

TEST_F(Props, BarrelBlastDealsByDistanceToEachQualifyingPartAndSparesHighScaleHeads) {
    const Vec3 at(5, 0, 5);
    struct Case {
        float headScale;
        float barrelOffset;  // from the body, along x
        float expected;      // the body's share; a hurt head adds its own by its distance
    };
    const Case cases[] = {
        {5, 0, 150},  // at the centre, head spared
        {5, 5, 75},   // half the radius
        {3, 0, 150},  // a scale-3 head is hurt as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headScale * 100 + c.barrelOffset);
        auto* enemy = Target(at, c.headScale);
        // The body part's object sits on the enemy's root, where the agent stands.
        const Vec3 centre = enemy->transform().position() + Vec3(c.barrelOffset, 0, 0);
        const Vec3 headAt = enemy->transform().Find("Head")->position();
        const float head = c.headScale < 5 ? 150 * (1 - glm::length(headAt - centre) / 10) : 0;
        Barrel(centre)->Explode();
        EXPECT_NEAR(100000 - enemy->Health(), c.expected + head, 0.05f);
        Run(3);
        enemy->gameObject().SetActive(false);
    }
}

TEST_F(Props, TwoBarrelsListingEachOtherExplodeOnceEach) {
    e->trace().KeepInMemory(true);
    Target(Vec3(0, 0, 5), 5);  // one body part takes one hit per blast
    auto* a = Barrel(Vec3(1, 0, 5));
    auto* b = Barrel(Vec3(-1, 0, 5));
    a->surroundingBarrels.push_back(b);
    b->surroundingBarrels.push_back(a);
    a->OnHit(game::Hit{});
    EXPECT_EQ(ExplosionHits(), 2);
    EXPECT_EQ(a->gameObject().tag, "Untagged");
    EXPECT_EQ(b->gameObject().tag, "Untagged");
    Run(1.6);  // both gone 1.5 s later
    EXPECT_EQ(e->FindObjectsOfType<InteractableProps>().size(), 0u);
}

TEST_F(Props, ABarrelSetOffAgainBeforeItIsGoneDoesNotBlastTwice) {
    // A wave start detonates its barrel and may do so after a shot or a chain already has.
    e->trace().KeepInMemory(true);
    Target(Vec3(0, 0, 5), 5);
    auto* barrel = Barrel(Vec3(1, 0, 5));
    barrel->OnHit(game::Hit{});
    Run(0.5);
    barrel->OnHit(game::Hit{});
    EXPECT_EQ(ExplosionHits(), 1);
    Run(1.1);
    EXPECT_EQ(e->FindObjectsOfType<InteractableProps>().size(), 0u);
}

// Both kinds of blast sound alike and reach the trace: the shipped barrel and rocket, each set off
// by a shot, play their explosion effect's clip once at the effects volume.
TEST_F(Props, ABarrelAndARocketEachSoundTheirBlastOnce) {
    e->trace().KeepInMemory(true);
    for (const char* prefab : {"prefabs/props/oil_barrel.json", "prefabs/enemies/rocket_bullet.json"}) {
        SCOPED_TRACE(prefab);
        auto def = std::make_shared<engine::ObjectDef>();
        def->file = "test";
        def->json = {{"prefab", prefab}, {"position", {20, 0, 20}}};
        std::vector<std::string> errors;
        GameObject* go = e->Instantiate(def, nullptr, &errors);
        ASSERT_TRUE(go) << (errors.empty() ? "?" : errors.front());
        const std::size_t before = e->trace().Records().size();
        kit::DeliverHit(*go, game::Hit{});
        Run(0.2);
        int sounds = 0;
        const auto& records = e->trace().Records();
        for (std::size_t i = before; i < records.size(); ++i)
            if (records[i].value("kind", "") == "sound" && records[i].value("clip", "") == "explosion") {
                ++sounds;
                EXPECT_EQ(records[i].value("volume", 0.0), 1.0);
            }
        EXPECT_EQ(sounds, 1);
        Run(2);
    }
}

TEST_F(Props, AShotSecurityCameraSparksPutsOutItsLightAndStopsItsSweep) {
    e->AddSubsystem<engine::TweenSystem>(*e);
    auto def = std::make_shared<engine::ObjectDef>();
    def->file = "test";
    def->json = {{"prefab", "prefabs/props/security_camera.json"}, {"position", {0, 2.5, 8}}};
    std::vector<std::string> errors;
    GameObject* cam = e->Instantiate(def, nullptr, &errors);
    ASSERT_TRUE(cam) << (errors.empty() ? "?" : errors.front());
    GameObject* light = &cam->transform().Find("RecLight")->gameObject();
    GameObject* sparks = &cam->transform().Find("Sparks")->gameObject();
    Run(0.5);
    const engine::Quat before = cam->transform().rotation();
    Run(0.5);
    EXPECT_LT(std::abs(glm::dot(before, cam->transform().rotation())), 0.99999f) << "it sweeps";
    EXPECT_TRUE(light->activeSelf());
    EXPECT_FALSE(sparks->activeSelf());

    cam->GetComponent<InteractableProps>()->OnHit(game::Hit{});
    EXPECT_TRUE(sparks->activeSelf());
    EXPECT_FALSE(light->activeSelf());
    EXPECT_EQ(cam->tag, "Untagged");
    const engine::Quat stopped = cam->transform().rotation();
    Run(1);
    EXPECT_NEAR(std::abs(glm::dot(stopped, cam->transform().rotation())), 1.0f, 1e-6f) << "the sweep is over";
    EXPECT_TRUE(cam->activeInHierarchy()) << "a camera stays where it hangs";
}

TEST_F(Props, ACarHitByTwoExplosionsSoundsItsAlarmOnce) {
    GameObject* car = e->CreateObject("Car");
    car->tag = "Destructable";
    car->transform().SetLocalPosition(Vec3(3, 0, 5));
    car->AddComponent<engine::BoxCollider>()->size = Vec3(2, 1.4f, 4);
    auto* source = car->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    source->clip.name = "carAlarm";
    source->clip.clip = e->Get<engine::AudioSystem>()->FindClip("carAlarm");
    GameObject* lights = e->CreateObject("Lights", &car->transform());
    lights->SetActive(false);
    auto* alarm = car->AddComponent<game::CarAlarm>();
    alarm->carLights = lights;
    Run(1.0 / 60);
    const float length = source->clipLength();
    ASSERT_GT(length, 0);

    alarm->CarDamaged("Bullet");
    EXPECT_FALSE(lights->activeSelf());
    Barrel(Vec3(0, 0, 5))->OnHit(game::Hit{});
    EXPECT_TRUE(lights->activeSelf());
    EXPECT_TRUE(source->isPlaying());
    Barrel(Vec3(0, 0, 6))->OnHit(game::Hit{});
    Run(length + 0.1);
    EXPECT_FALSE(lights->activeSelf());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(car->tag, "Untagged");
    alarm->CarDamaged("Explosion");
    EXPECT_FALSE(lights->activeSelf());
}

TEST_F(Props, TheBossIntroductionRunsTenSecondsOnlyOnLevelIndexThirteen) {
    for (int level : {12, 13}) {
        SCOPED_TRACE(level);
        game::StoredKeys::Set(*e, game::StoredKeys::UnlockedLevels, level);
        auto* boss = Spawn<game::RocketLauncherEnemy>("prefabs/enemies/rocket.json", Vec3(0, 0, 20),
                                                      [](game::RocketLauncherEnemy& r) {
                                                          r.isBoss = true;
                                                          r.isAlerted = false;
                                                      });
        GameObject* camera = e->CreateObject("AnimationCamera");
        camera->SetActive(false);
        // No mainCamera set: the object tagged "MainCamera" is the one switched off and on.
        GameObject* main = e->CreateObject("Main Camera");
        main->tag = "MainCamera";
        auto* mainCam = main->AddComponent<engine::Camera>();
        GameObject* escort = e->CreateObject("Escort");
        escort->SetActive(false);
        GameObject* top = e->CreateObject("BarTop");
        top->SetActive(false);
        GameObject* root = e->CreateObject("BossIntro");
        root->SetActive(false);
        auto* scene = root->AddComponent<game::BossCutScene>();
        scene->animationCamera = camera;
        scene->blackBarTop = top;
        scene->bossEnemy = boss;
        scene->enemiesToEnable.push_back(escort);
        root->SetActive(true);
        if (level != 13) {
            EXPECT_FALSE(root->activeSelf());
            // Nobody is left waiting for an introduction that does not play.
            EXPECT_TRUE(escort->activeSelf());
            EXPECT_TRUE(boss->isAlerted);
            main->tag = "Untagged";
            continue;
        }
        ASSERT_TRUE(root->activeSelf());
        scene->OnTriggerEnter(*player->GetComponent<engine::Collider>());
        EXPECT_TRUE(camera->activeSelf());
        EXPECT_FALSE(mainCam->enabled());
        EXPECT_TRUE(top->activeSelf());
        Run(6.1);  // 2.75 + 1.25 + 2: bars gone
        EXPECT_FALSE(top->activeSelf());
        Run(2.8);
        EXPECT_FALSE(boss->isAlerted);
        EXPECT_FALSE(escort->activeSelf());
        Run(0.2);  // 9 s: boss released, own camera off
        EXPECT_TRUE(boss->isAlerted);
        EXPECT_TRUE(escort->activeSelf());
        EXPECT_FALSE(camera->activeSelf());
        EXPECT_TRUE(mainCam->enabled());
        EXPECT_TRUE(root->activeSelf());
        Run(1.05);
        EXPECT_FALSE(root->activeSelf());
    }
}

TEST_F(Props, CostumesFollowTheLevelAndDoNothingWithOnlyAHelmet) {
    struct Case {
        int level;
        bool helmetSet, vestSet, canHelmet, canVest;
        bool helmetShown, vestShown;
    };
    const Case cases[] = {
        {5, true, true, true, false, true, false},
        {5, true, true, false, true, false, true},
        {12, true, true, false, false, true, true},
        {5, true, false, false, false, true, true},  // only a helmet: both left as they are
    };
    for (const Case& c : cases) {
        game::StoredKeys::Set(*e, game::StoredKeys::UnlockedLevels, c.level);
        GameObject* helmet = e->CreateObject("Helmet");
        GameObject* vest = e->CreateObject("Vest");
        GameObject* go = e->CreateObject("Agent");
        go->SetActive(false);
        auto* costumes = go->AddComponent<game::Costumes>();
        if (c.helmetSet) costumes->Helmet = helmet;
        if (c.vestSet) costumes->Vest = vest;
        costumes->canWearHelmet = c.canHelmet;
        costumes->canWearVest = c.canVest;
        go->SetActive(true);
        EXPECT_EQ(helmet->activeSelf(), c.helmetShown) << c.level << c.helmetSet << c.vestSet;
        EXPECT_EQ(vest->activeSelf(), c.vestShown) << c.level << c.helmetSet << c.vestSet;
    }
}

}  // namespace
}  // namespace enemytest
