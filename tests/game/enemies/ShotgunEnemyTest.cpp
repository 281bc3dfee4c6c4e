// The shotgun enemies: the heavy one's route-bound immunity and fire sequences, the second one's
// walk-in immunity, hitscan rhythm and runner mode (30 % per hit, a kill per run).
#include <vector>

#include "tests/game/enemies/EnemyFixture.h"
#include "tests/support/TraceQueries.h"

namespace enemytest {
namespace {

using game::ShotgunEnemy;
using game::ShotgunEnemyTwo;

// Both kinds spawn at (0, 0, 6), and the order of the points given is their route. Tests that
// count shots first have the trace kept in memory, because ShotsOf reads the records back from it.
class Shotgun : public Arena {
protected:
    std::vector<engine::Ref<GameObject>> Points(const std::vector<Vec3>& at) {
        std::vector<engine::Ref<GameObject>> out;
        for (std::size_t i = 0; i < at.size(); ++i) out.push_back(Point("W" + std::to_string(i), at[i]));
        return out;
    }
    ShotgunEnemy* Heavy(std::vector<Vec3> points) {
        return Spawn<ShotgunEnemy>("prefabs/enemies/shotgun.json", Vec3(0, 0, 6),
                                   [&](ShotgunEnemy& s) { s.pathPoints = Points(points); });
    }
    // The runner flag is the opposite of isNormalEnemy, so passing false gives the plain walk-in
    // enemy.
    ShotgunEnemyTwo* Second(std::vector<Vec3> points, bool runner, bool boss = false) {
        return Spawn<ShotgunEnemyTwo>("prefabs/enemies/shotgun_runner.json", Vec3(0, 0, 6), [&](ShotgunEnemyTwo& s) {
            s.pathPoints = Points(points);
            s.isNormalEnemy = !runner;
            s.isBoss = boss;
        });
    }
    /// Shots heard from `enemy` so far (each shot plays its shot clip once).
    int ShotsOf(const GameObject& enemy) {
        // Matches by object name, so two enemies sharing a name would be counted together.
        int n = 0;
        for (auto& r : e->trace().Records())
            if (r.value("kind", "") == "sound" && r.value("clip", "") == "gunshot" && r.value("source", "") == enemy.name) ++n;
        return n;
    }
    float Health(const game::BaseCustomAI& ai) const { return ai.Health(); }
};

TEST_F(Shotgun, HeavyEnemyMovesOnEverySecondHitAndOnlyHurtsAtTheEndOfItsRoute) {
    auto* s = Heavy({Vec3(0, 0, 6), Vec3(3, 0, 6)});
    ASSERT_TRUE(s);
    Run(0.5);
    struct Step {
        int hit;
        float health;
        int waypoint;
        bool atEnd;
    };
    // Hits 1, 3 only taunt; 2 moves on, 4 uses the route up; from 5 on every hit deals 100.
    const Step steps[] = {{1, 1500, 0, false}, {2, 1500, 1, false}, {3, 1500, 1, false},
                          {4, 1500, 2, true},  {5, 1400, 2, true},  {6, 1300, 2, true}};
    // One enemy takes the whole table in order, so each row builds on the hits before it. Waypoint
    // 2 on a route of two points is one past the end and marks the route as used up.
    for (const Step& st : steps) {
        s->OnHit(MakeHit(100));
        Run(0.1);
        EXPECT_FLOAT_EQ(Health(*s), st.health) << "hit " << st.hit;
        EXPECT_EQ(s->currentWaypointIndex, st.waypoint) << "hit " << st.hit;
        EXPECT_EQ(s->isAtLastWaypoint, st.atEnd) << "hit " << st.hit;
    }
}

TEST_F(Shotgun, HeavyEnemyFallsSilentAfterTheShotThatFollowsItsLastMove) {
    e->trace().KeepInMemory(true);
    auto* s = Heavy({Vec3(0, 0, 6), Vec3(2, 0, 6)});
    Run(0.1);
    EXPECT_EQ(ShotsOf(s->gameObject()), 1);
    Run(2.0);
    EXPECT_EQ(ShotsOf(s->gameObject()), 2);  // every 2 s
    s->OnHit(MakeHit(1));
    s->OnHit(MakeHit(1));  // on to waypoint 1: its arrival starts a second sequence
    // The first sequence is still running when the arrival starts the second, hence a count of
    // two.
    ASSERT_TRUE(RunUntil([&] { return s->fireSequences() == 2; }, 4));
    s->OnHit(MakeHit(1));
    s->OnHit(MakeHit(1));  // route used up: one last projectile
    ASSERT_TRUE(s->isAtLastWaypoint);
    Run(4.5);  // the running sequences each end after their next shot
    const int shots = ShotsOf(s->gameObject());
    EXPECT_EQ(s->fireSequences(), 0);
    // At one shot every 2 s, a surviving sequence would fire about three more times in this span.
    Run(6);
    EXPECT_EQ(ShotsOf(s->gameObject()), shots);
}

TEST_F(Shotgun, HeavyEnemyWithoutWaypointsNeitherMovesNorFiresUntilItsSecondHit) {
    e->trace().KeepInMemory(true);
    auto* s = Heavy({});
    Run(3);
    EXPECT_EQ(ShotsOf(s->gameObject()), 0);
    s->OnHit(MakeHit(50));
    s->OnHit(MakeHit(50));
    Run(0.1);
    EXPECT_TRUE(s->isAtLastWaypoint);
    EXPECT_EQ(ShotsOf(s->gameObject()), 1);
    // The first two hits dealt nothing, so this one takes the first 50 from 1500.
    s->OnHit(MakeHit(50));
    EXPECT_FLOAT_EQ(Health(*s), 1450);
    Run(5);
    EXPECT_EQ(ShotsOf(s->gameObject()), 1);
}

TEST_F(Shotgun, HeavyEnemyReportsItsKillWhenTheSlowMotionEnds) {
    auto* s = Heavy({});
    Run(0.1);
    // With no waypoints, two hits use up the route and end the immunity; without them the 1500
    // damage below wouldn't count.
    s->OnHit(MakeHit(1));
    s->OnHit(MakeHit(1));
    s->OnHit(MakeHit(1500));
    EXPECT_TRUE(s->isDead);
    EXPECT_FLOAT_EQ(e->timeScale(), 0.3f);
    EXPECT_EQ(spy.killed, 0);
    // The slow motion lasts 1.5 / 0.3 = 5 real seconds; the other 0.2 s is margin.
    Run(5.2);  // 1.5 s of game time at 0.3
    EXPECT_EQ(spy.killed, 1);
    EXPECT_FLOAT_EQ(e->timeScale(), 1.0f);
    EXPECT_EQ(spy.reward, 150);
}

TEST_F(Shotgun, SecondEnemyIsImmuneWhileWalkingAndFiresOnTheFrameItArrives) {
    const Vec3 wp(0, 0, 2);
    auto* s = Second({wp}, false);
    Run(1.0 / 60);
    ASSERT_TRUE(s->ignoreHits);
    s->OnHit(MakeHit(100));
    EXPECT_FLOAT_EQ(Health(*s), 300);
    const float full = playerHealth->Health;
    bool arrivedFrame = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            // The condition doubles as a check made throughout the walk: until the enemy is within
            // 0.5 of the waypoint, the player must be unhurt.
            if (glm::length(s->transform().position() - wp) >= 0.5f) {
                EXPECT_FLOAT_EQ(playerHealth->Health, full) << "fired before arriving";
                return false;
            }
            arrivedFrame = true;
            return true;
        },
        6));
    ASSERT_TRUE(arrivedFrame);
    // The frame that brought it within 0.5 ran the arrival wait after the move.
    EXPECT_FALSE(s->ignoreHits);
    EXPECT_FLOAT_EQ(playerHealth->Health, full - 35);
    Run(4.05);
    EXPECT_FLOAT_EQ(playerHealth->Health, full - 70);  // every 4 s, exact
    s->OnHit(MakeHit(100));
    EXPECT_FLOAT_EQ(Health(*s), 200);
}

TEST_F(Shotgun, RunnerLosesThirtyPercentPerHitAndReportsAKillPerRunThenDiesAtItsLastWaypoint) {
    auto* s = Second({Vec3(0, 0, 4), Vec3(3, 0, 4), Vec3(-3, 0, 4)}, true);
    ASSERT_TRUE(RunUntil([&] { return !s->ignoreHits; }, 6));
    // The size of the hit doesn't matter here: each takes 30 % of the current health, 300 × 0.7 =
    // 210 and then 210 × 0.7 = 147.
    s->OnHit(MakeHit(1000));
    EXPECT_FLOAT_EQ(Health(*s), 210);
    s->OnHit(MakeHit(1000));
    EXPECT_FLOAT_EQ(Health(*s), 147);
    EXPECT_EQ(spy.killed, 1);
    EXPECT_TRUE(s->ignoreHits);
    s->OnHit(MakeHit(1000));  // during the run: ignored
    EXPECT_FLOAT_EQ(Health(*s), 147);
    ASSERT_TRUE(RunUntil([&] { return !s->ignoreHits; }, 6));
    s->OnHit(MakeHit(1));
    s->OnHit(MakeHit(1));  // the second run leads to the last waypoint
    EXPECT_EQ(spy.killed, 2);
    EXPECT_TRUE(s->isAtLastWaypoint);
    ASSERT_TRUE(RunUntil([&] { return !s->ignoreHits; }, 8));
    // At the last waypoint the hit counts in full, so one equal to the remaining health kills.
    s->OnHit(MakeHit(Health(*s)));
    EXPECT_TRUE(s->isDead);
    EXPECT_EQ(spy.killed, 3);
    EXPECT_EQ(spy.reward, 100);
}

TEST_F(Shotgun, RunnerWithFewerThanTwoWaypointsFightsWhereItStandsWithFullDamage) {
    for (std::size_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        // The counter belongs to the fixture and the loop makes two kills, so it starts from zero
        // each time.
        spy.killed = 0;
        std::vector<Vec3> points;
        if (count == 1) points.push_back(Vec3(2, 0, 6));
        auto* s = Second(points, true);
        Run(1.0 / 60);
        ASSERT_TRUE(RunUntil([&] { return !s->ignoreHits; }, 6));
        // At full damage the third hit of 100 ends its 300 health. At the runner's 30 % four hits
        // would leave about 72, so the loop would end with it alive.
        for (int i = 0; i < 4 && !s->isDead; ++i) s->OnHit(MakeHit(100));
        Run(0.1);
        EXPECT_TRUE(s->isDead);
        EXPECT_EQ(spy.killed, 1);
        Run(5.5);  // its slow motion ends
    }
}

TEST_F(Shotgun, NormalSecondEnemyWithoutWaypointsNeverFiresButTakesDamage) {
    auto* s = Second({}, false);
    const float full = playerHealth->Health;
    // Longer than the 4 s between this kind's shots, so a running fire sequence would have hurt
    // the player.
    Run(6);
    EXPECT_FLOAT_EQ(playerHealth->Health, full);
    s->OnHit(MakeHit(120));
    EXPECT_FLOAT_EQ(Health(*s), 180);
}

TEST_F(Shotgun, ABossShowsNoHealthCanvasAtStart) {
    for (bool boss : {false, true}) {
        auto* s = Second({}, false, boss);
        Run(1.0 / 60);
        EXPECT_EQ(s->hudCanvas->activeSelf(), !boss) << "boss " << boss;
    }
}

}  // namespace
}  // namespace enemytest
