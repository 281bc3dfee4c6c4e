// The melee enemy: standing until alerted, the walk with its index one ahead, the 5.1 s swing
// cycle, the stun blow and the baton's one hit per window, death ending the cycle.
#include <vector>

#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

using game::MeleeEnemyAI;

class Melee : public Arena {
protected:
    // Each position becomes a marker object named M0, M1 and so on, added before the enemy wakes.
    // An empty list adds no path points.
    MeleeEnemyAI* Make(bool alerted, std::vector<Vec3> points) {
        return Spawn<MeleeEnemyAI>("prefabs/enemies/melee.json", Vec3(0, 0, 0), [&](MeleeEnemyAI& m) {
            m.isAlerted = alerted;
            for (std::size_t i = 0; i < points.size(); ++i)
                m.pathPoints.push_back(Point("M" + std::to_string(i), points[i]));
        });
    }
    static bool Near(Vec3 a, Vec3 b) { return glm::length(a - b) < 0.3f; }
};

TEST_F(Melee, AnUnalertedMeleeEnemyNeverMovesUntilHit) {
    // It is given a point 5 away, so standing still for four seconds comes from not being alerted
    // and not from having nowhere to go.
    auto* m = Make(false, {Vec3(0, 0, 5)});
    Run(4);
    EXPECT_FALSE(m->isMoving);
    EXPECT_TRUE(Near(m->transform().position(), Vec3(0, 0, 0)));
    m->OnHit(MakeHit(1));
    EXPECT_TRUE(m->isAlerted);
    EXPECT_TRUE(RunUntil([&] { return m->isMoving; }, 1.6));
}

TEST_F(Melee, WalksThePointsWithTheFirstTwiceThenSwingsEveryFivePointOneSeconds) {
    const Vec3 p0(0, 0, -4), p1(0, 0, -8);
    auto* m = Make(true, {p0, p1});
    // The index already reads 1 while the destination is still point 0, and 2 while it is point 1.
    // Code that uses it to look up the current target has to subtract one.
    ASSERT_TRUE(RunUntil([&] { return m->currentCoverIndex == 1; }, 8));
    EXPECT_TRUE(Near(m->agent->destination(), p0));  // sent to point 0 a second time
    ASSERT_TRUE(RunUntil([&] { return m->currentCoverIndex == 2; }, 4));
    EXPECT_TRUE(Near(m->agent->destination(), p1));
    ASSERT_TRUE(RunUntil([&] { return !m->isMoving; }, 8));
    double arrived = e->time().time;
    EXPECT_LT(glm::length(m->transform().position() - p1), m->stoppingDistance + 0.1f);
    std::vector<double> swings;
    std::string last;
    // Eleven seconds hold exactly three swings, at about 0.1, 5.2 and 10.3 s after arrival; a
    // fourth would come at 15.4.
    for (int i = 0; i < 60 * 11; ++i) {
        e->Tick(1.0 / 60);
        const std::string& now = m->animator->currentStateName();
        // Only the frame that enters the state counts, because the state lasts for many frames.
        if (now == "MeleeAttack" && last != "MeleeAttack") swings.push_back(e->time().time - arrived);
        last = now;
    }
    ASSERT_EQ(swings.size(), 3u);
    EXPECT_NEAR(swings[0], 0.1, 0.05);
    EXPECT_NEAR(swings[1] - swings[0], 5.1, 0.05);
    EXPECT_NEAR(swings[2] - swings[1], 5.1, 0.05);
    // Every swing's stun event dealt 10.
    EXPECT_FLOAT_EQ(playerHealth->MaxHealth - playerHealth->Health, 30.0f);
}

TEST_F(Melee, OneBatonHitPerWindowAndTheStunStillDealsTenWithTheWindowClosed) {
    // Unalerted and without points, the enemy starts no swing of its own, so the calls below alone
    // open and close the window.
    auto* m = Make(false, {});
    e->Tick(1.0 / 60);
    auto* baton = m->GetComponentInChildren<game::MeleeHit>(true);
    auto* flag = m->GetComponent<game::FlagMeleeAttack>();
    ASSERT_TRUE(baton && flag);
    auto* playerCollider = player->GetComponent<engine::Collider>();
    const float full = playerHealth->Health;

    baton->OnTriggerEnter(*playerCollider);  // window closed: nothing
    EXPECT_FLOAT_EQ(playerHealth->Health, full);
    flag->Attacking();
    baton->OnTriggerEnter(*playerCollider);
    baton->OnTriggerEnter(*playerCollider);  // same window: no second hit
    EXPECT_FLOAT_EQ(playerHealth->Health, full - 20);
    // The hit itself closes the window, before MeleeHitFinished is called. That is why the second
    // contact did nothing.
    EXPECT_FALSE(flag->attacking);
    flag->MeleeHitFinished();
    m->StunOn();
    // The stun's 10 comes on top of the baton's 20.
    EXPECT_FLOAT_EQ(playerHealth->Health, full - 30);
    EXPECT_EQ(device->damageIndicator().hasHit, false);
}

TEST_F(Melee, KilledDuringItsAttackCycleItNeitherSwingsNorTurnsAgain) {
    auto* m = Make(true, {});
    ASSERT_TRUE(RunUntil([&] { return m->animator->currentStateName() == "MeleeAttack"; }, 3));
    m->OnHit(MakeHit(25));  // 30 health: not yet
    EXPECT_FALSE(m->isDead);
    // Only 5 health is left, yet the number shows the full 25 of the blow, while health stops at 0
    // and does not go to -20.
    m->OnHit(MakeHit(25));
    EXPECT_TRUE(m->isDead);
    EXPECT_FLOAT_EQ(m->Health(), 0);
    EXPECT_EQ(m->damageTaken->text, "25");
    EXPECT_EQ(spy.killed, 1);
    const engine::Quat facing = m->transform().rotation();
    // Moving the player would give a living enemy a reason to turn, and the 12 s that follow cover
    // two full swing cycles.
    player->transform().SetLocalPosition(Vec3(10, 0, 10));
    Run(12);
    EXPECT_NE(m->animator->currentStateName(), "MeleeAttack");
    EXPECT_FALSE(m->IsInvoking("PerformMeleeAttack"));
    // The dot product of two unit quaternions is 1 when they are the same rotation.
    EXPECT_FLOAT_EQ(glm::dot(facing, m->transform().rotation()), 1.0f);
    // A stun event after death still lands.
    float before = playerHealth->Health;
    m->StunOn();
    EXPECT_FLOAT_EQ(playerHealth->Health, before - 10);
}

}  // namespace
}  // namespace enemytest
