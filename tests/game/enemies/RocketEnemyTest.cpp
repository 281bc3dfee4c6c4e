// The rocket enemy and its rocket: the cover cycle's timing, the unnormalised launch velocity,
// the blast's falloff, its boss division, its double delivery and the boss's kill-all.
#include <vector>

#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

using game::RocketLauncherBullet;
using game::RocketLauncherEnemy;

/// Records the hits its object receives.
struct HitSpy : engine::Component, engine::Receiver<game::Hit> {
    std::vector<float> damages;
    void Receive(const game::Hit& hit) override { damages.push_back(hit.Damage); }
};

class Rocket : public Arena {
protected:
    RocketLauncherEnemy* Make(Vec3 at, const std::function<void(RocketLauncherEnemy&)>& more = {}) {
        return Spawn<RocketLauncherEnemy>("prefabs/enemies/rocket.json", at, [&](RocketLauncherEnemy& r) {
            r.coverOne = Point("C1", at);
            r.coverTwo = Point("C2", at + Vec3(3, 0, 0));
            if (more) more(r);
        });
    }
    /// A rocket at `at` (no body, no prefab) for blast tests.
    RocketLauncherBullet* Blast(Vec3 at, float radius = 50) {
        GameObject* go = e->CreateObject("Blast");
        go->transform().SetLocalPosition(at);
        auto* b = go->AddComponent<RocketLauncherBullet>();
        b->explosionRadius = radius;
        return b;
    }
};

TEST_F(Rocket, ALaunchCoversTheDistanceInOneOverRocketSpeedSeconds) {
    // Both cover points on the enemy: it aims and launches where it stands, facing the player
    // whose aim point is about 30 units from the muzzle.
    Make(Vec3(0, 0, 10), [&](RocketLauncherEnemy& r) {
        r.rocketSpeed = 20;
        r.coverTwo = r.coverOne;
    });
    player->transform().SetLocalPosition(Vec3(0, 0, -21.68f));
    GameObject* spine = &player->transform().Find("Spine")->gameObject();
    engine::Rigidbody* body = nullptr;
    float distance = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (auto* b : e->FindObjectsOfType<RocketLauncherBullet>()) {
                body = b->GetComponent<engine::Rigidbody>();
                distance = glm::length(b->transform().position() - spine->transform().position());
            }
            return body != nullptr;
        },
        8));
    EXPECT_NEAR(distance, 30, 0.3);
    EXPECT_NEAR(glm::length(body->velocity()), 20 * distance, 1e-2);
}

TEST_F(Rocket, BlastFallsOffLinearlyAndReachesAColliderMeetingBothTestsTwice) {
    auto* spy = player->AddComponent<HitSpy>();
    const Vec3 centre = player->transform().position() + Vec3(0, 0, 10);
    Blast(centre)->Explode();
    ASSERT_EQ(spy->damages.size(), 1u);
    EXPECT_FLOAT_EQ(spy->damages[0], 120);  // 150 × (1 − 10 / 50)

    // The player's collider also carrying a body part meets both tests.
    spy->damages.clear();
    player->AddComponent<kit::BodyPartHealth>();
    Blast(centre)->Explode();
    EXPECT_EQ(spy->damages.size(), 2u);
}

TEST_F(Rocket, EachBossBodyPartDividesTheDamageForTheRestOfTheBlast) {
    GameObject* boss = e->CreateObject("Boss");
    boss->transform().SetLocalPosition(Vec3(20, 0, 0));
    auto* h = boss->AddComponent<kit::CharacterHealth>();
    auto* ai = boss->AddComponent<RocketLauncherEnemy>();
    ai->isBoss = true;
    h->Health = h->MaxHealth = 10000;
    for (float z : {-1.0f, 1.0f}) {
        GameObject* part = e->CreateObject("Part", &boss->transform());
        part->transform().SetLocalPosition(Vec3(0, 0, z));
        part->AddComponent<engine::SphereCollider>()->radius = 0.3f;
        part->AddComponent<kit::BodyPartHealth>();
    }
    auto* blast = Blast(Vec3(15, 0, 0));  // both parts √26 away
    const float fraction = 1 - std::sqrt(26.0f) / 50;
    blast->Explode();
    EXPECT_NEAR(10000 - h->Health, 150 * fraction * (0.1f + 0.01f), 1e-2);
    EXPECT_FLOAT_EQ(blast->CenterDamage, 1.5f);
}

TEST_F(Rocket, AKillAllBossReportsThreeRiflemenAtOnceAndItselfAfterTheSlowMotion) {
    auto* boss = Make(Vec3(0, 0, 10), [](RocketLauncherEnemy& r) {
        r.isBoss = true;
        r.killAllEnemies = true;
    });
    std::vector<game::EnemyAI*> rifles;
    for (float x : {-4.0f, 4.0f, 8.0f})
        rifles.push_back(Spawn<game::EnemyAI>("prefabs/enemies/rifle.json", Vec3(x, 0, 14)));
    Run(0.1);
    boss->OnHit(MakeHit(boss->Health()));
    EXPECT_TRUE(boss->isDead);
    EXPECT_EQ(spy.killed, 3);
    for (auto* r : rifles) EXPECT_TRUE(r->isDead);
    Run(5.2);
    EXPECT_EQ(spy.killed, 4);
}

TEST_F(Rocket, FacesThePlayerThreeSecondsAtCoverThenWaitsTwoAfterTheLaunch) {
    auto* r = Make(Vec3(0, 0, 10), [](RocketLauncherEnemy& r) { r.pathPoints.clear(); });
    ASSERT_TRUE(RunUntil([&] { return r->isAiming; }, 15));
    const double aimFrom = e->time().time;
    int launches = 0;
    double launchedAt = -1, movedAt = -1;
    bool seen = false;
    while (e->time().time - aimFrom < 12 && movedAt < 0) {
        e->Tick(1.0 / 60);
        bool any = !e->FindObjectsOfType<RocketLauncherBullet>().empty();
        if (any && !seen) {
            ++launches;
            launchedAt = e->time().time;
        }
        seen = seen || any;
        if (launchedAt > 0 && glm::length(r->agent->velocity()) > 0.05f) movedAt = e->time().time;
    }
    ASSERT_EQ(launches, 1);
    // Facing the player from the arrival: (coverTime − 1) hidden, then aimTime aiming.
    EXPECT_NEAR(launchedAt - aimFrom, 3.0, 0.05);
    EXPECT_FALSE(r->isAiming);
    EXPECT_NEAR(movedAt - launchedAt, 2.0, 0.2);
}

TEST_F(Rocket, AFastRocketMeetsThePlayerItWouldStepOver) {
    // At the launch speed of rocketSpeed 20 a rocket covers metres per physics step, more than
    // the player is thick: its flight is swept, so it still meets the player.
    const Vec3 target = player->transform().position() + Vec3(0, 1.2f, 0);
    for (float speed : {20.0f, 600.0f}) {
        SCOPED_TRACE(speed);
        const float before = playerHealth->Health;
        auto def = std::make_shared<engine::ObjectDef>();
        def->file = "test";
        const Vec3 at = target + Vec3(0, 0, 30);
        def->json = {{"prefab", "prefabs/enemies/rocket_bullet.json"}, {"position", {at.x, at.y, at.z}}};
        std::vector<std::string> errors;
        GameObject* go = e->Instantiate(def, nullptr, &errors);
        ASSERT_TRUE(go) << (errors.empty() ? "?" : errors.front());
        auto* rocket = go->GetComponent<RocketLauncherBullet>();
        go->GetComponent<engine::Rigidbody>()->SetVelocity(Vec3(0, 0, -speed));
        ASSERT_TRUE(RunUntil([&] { return rocket->exploded(); }, 3)) << "passed through the player";
        EXPECT_LT(playerHealth->Health, before);
        // It blew up at the player, not somewhere behind it.
        EXPECT_LT(glm::length(go->transform().position() - target), 1.5f);
        Run(1.5);
    }
}

TEST_F(Rocket, KilledWhileAimingItStopsTurning) {
    auto* r = Make(Vec3(0, 0, 10), [](RocketLauncherEnemy& r) { r.pathPoints.clear(); });
    ASSERT_TRUE(RunUntil([&] { return r->isAiming; }, 15));
    r->OnHit(MakeHit(r->Health()));
    ASSERT_TRUE(r->isDead);
    const engine::Quat facing = r->transform().rotation();
    player->transform().SetLocalPosition(Vec3(15, 0, 10));
    Run(1);
    EXPECT_NEAR(glm::dot(facing, r->transform().rotation()), 1.0f, 1e-4);
}

}  // namespace
}  // namespace enemytest
