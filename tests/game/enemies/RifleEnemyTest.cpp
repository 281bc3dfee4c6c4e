// The rifle enemy's state machine: opening delay, cover cycle, bursts with the carried shot
// timer, the no-cover idle pause, hit intake while patrolling, the boss cover switch.
#include <vector>

#include "game/health/PlayerHealth.h"
#include "kit/CharacterMotor.h"
#include "tests/game/enemies/EnemyFixture.h"

namespace enemytest {
namespace {

using game::EnemyAI;
using State = game::EnemyAI::State;

// Shots are counted by their effect: AtCover removes the aim error and listens to the player's
// health, so the timing tests rely on each shot landing.
class Rifle : public Arena {
protected:
    /// A rifleman already standing at its cover point, facing the player.
    EnemyAI* AtCover(bool allowCover, float burst) {
        auto* ai = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
            // Path and cover points coincide with the spawn position, so hardly any time goes on
            // walking and the cover cycle is soon reached.
            a.pathPoints = {Point("P", Vec3(0, 0, 0))};
            a.coverPoint = Point("C", Vec3(0, 0, 0), Vec3(0, 180, 0));
            a.allowCover = allowCover;
            // Equal bounds fix the burst length, which the timing checks need.
            a.minShootDuration = a.maxShootDuration = burst;
            a.gunInaccuracy = 0;
        }, Vec3(0, 180, 0));
        ai->coverTime = 2;
        playerHealth->onChanged.Add([this](float) { shots.push_back(e->time().time); });
        return ai;
    }
    std::vector<double> shots;
};

TEST_F(Rifle, AnAlertedRiflemanPatrolsAtMostOneAndAHalfSecondsThenRunsToCover) {
    auto* ai = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P0", Vec3(0, 0, 0)), Point("P1", Vec3(0, 0, 6))};
        a.coverPoint = Point("C", Vec3(6, 0, 0));
    });
    e->Tick(1.0 / 60);
    EXPECT_EQ(ai->currentState, State::Patrolling);
    // With the first tick this comes to just over 1.5 s, so the patrol limit has passed by the
    // check.
    Run(1.5);
    EXPECT_EQ(ai->currentState, State::TakingCover);
    ASSERT_TRUE(RunUntil([&] { return ai->currentState == State::Cover; }, 10));
    EXPECT_LT(glm::length(ai->transform().position() - Vec3(6, 0, 0)), 0.3f);
}

TEST_F(Rifle, BurstsFireEveryIntervalAndCarryTheShotTimerIntoTheNextBurst) {
    auto* ai = AtCover(true, 2.4f);
    double shootingFrom = -1;
    std::vector<double> burstStarts;
    State last = ai->currentState;
    // 14 s at 60 ticks a second, ticked one by one so that the change into Shooting is caught on
    // its own tick.
    for (int i = 0; i < 60 * 14; ++i) {
        e->Tick(1.0 / 60);
        if (ai->currentState == State::Shooting && last != State::Shooting) {
            burstStarts.push_back(e->time().time);
            if (shootingFrom < 0) shootingFrom = e->time().time;
        }
        last = ai->currentState;
    }
    ASSERT_GE(burstStarts.size(), 2u);
    // The checks below take the first two shots as the first burst's and the third as the
    // second's; a 2.4 s burst with a shot each second holds exactly two.
    ASSERT_GE(shots.size(), 3u);
    // First burst: shots 1 s and 2 s in, then back to cover at 2.4 s.
    EXPECT_NEAR(shots[0] - burstStarts[0], 1.0, 0.05);
    EXPECT_NEAR(shots[1] - burstStarts[0], 2.0, 0.05);
    // The next burst's first shot comes 0.6 s in: 0.4 s were carried over.
    EXPECT_NEAR(shots[2] - burstStarts[1], 0.6, 0.05);
    // Each shot costs 35, so three would take 105. The equality also shows that nothing healed the
    // player between shots.
    EXPECT_FLOAT_EQ(playerHealth->MaxHealth - playerHealth->Health, 35.0f * static_cast<float>(shots.size()));
    EXPECT_EQ(ai->GetComponent<engine::Animator>()->GetBool("isShooting"), ai->currentState == State::Shooting);
}

TEST_F(Rifle, ItsShotIsTracedWithTheRiflemanAsSourceBesideTheHitsAttacker) {
    e->trace().KeepInMemory(true);
    auto* ai = AtCover(true, 2.4f);
    ASSERT_TRUE(RunUntil([&] { return !shots.empty(); }, 8));
    std::vector<engine::Json> hits;
    for (auto& r : e->trace().Records())
        if (r["kind"] == "hit") hits.push_back(r);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]["target"], "Player");
    EXPECT_EQ(hits[0]["attacker"], "Player");  // the Hit's attacker is the struck object
    EXPECT_EQ(hits[0]["source"], ai->gameObject().name);
}

// The damage-direction mark goes through the player's health, which shows none once the player
// is dead: the shot that kills him leaves no mark, a shot he survives leaves one.
struct MarkCase {
    // Used for both Health and MaxHealth. Against a 35-point shot, 1000 survives and 10 does not.
    float health;
    std::size_t marks;
};

class RifleMarks : public Rifle, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(RifleMarks, ItsShotMarksWhereItCameFromUnlessItKillsThePlayer) {
    const MarkCase c = GetParam();
    e->Destroy(playerHealth);
    auto* motor = player->AddComponent<kit::CharacterMotor>();
    auto* health = player->AddComponent<game::PlayerHealth>();
    e->Tick(1.0 / 60);
    health->Health = health->MaxHealth = c.health;
    health->damageAfterCover = 0;  // exposed as soon as he aims
    motor->SetAiming(true);
    AtCover(true, 2.4f);
    health->onChanged.Add([this](float) { shots.push_back(e->time().time); });
    ASSERT_TRUE(RunUntil([&] { return !shots.empty(); }, 8));
    EXPECT_EQ(health->isDead, c.health < 35);
    ASSERT_EQ(device->damageHits().size(), c.marks);
    if (c.marks > 0) {
        // For a unit direction, a dot product above 0.9 with +z allows about 26 degrees of
        // deviation.
        EXPECT_GT(glm::dot(device->damageHits().back().direction, Vec3(0, 0, 1)), 0.9f) << "toward the rifleman";
    }
}

INSTANTIATE_TEST_SUITE_P(Rifle, RifleMarks, ::testing::Values(MarkCase{1000, 1}, MarkCase{10, 0}));

TEST_F(Rifle, ANoCoverRiflemanPausesForItsIdleTimeAtTheShotThatReachesItsBurst) {
    auto* ai = AtCover(false, 2.4f);
    ASSERT_TRUE(RunUntil([&] { return ai->currentState == State::Shooting; }, 3));
    double start = e->time().time;
    ASSERT_TRUE(RunUntil([&] { return ai->currentState == State::Idle; }, 5));
    EXPECT_NEAR(e->time().time - start, 3.0, 0.05);  // at the third shot (3 s ≥ 2.4 s)
    EXPECT_EQ(shots.size(), 3u);
    // Still idle after 2.9 s and shooting again by 3.1 s, which puts the end of the pause near 3
    // s.
    Run(2.9);
    EXPECT_EQ(ai->currentState, State::Idle);
    EXPECT_EQ(shots.size(), 3u);
    Run(0.2);
    EXPECT_EQ(ai->currentState, State::Shooting);
    // Firing resumed at most about 0.2 s before this run, so the new burst has now lasted between
    // 1.0 and 1.2 s: time for one more shot, not two.
    Run(1.0);
    EXPECT_EQ(shots.size(), 4u);
}

TEST_F(Rifle, AHitOnAnUnalertedPatrollerSendsItToCoverWithoutTheHurtReaction) {
    auto* ai = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.isAlerted = false;
        a.pathPoints = {Point("P0", Vec3(0, 0, 0)), Point("P1", Vec3(0, 0, 8))};
        a.coverPoint = Point("C", Vec3(-6, 0, 0));
    });
    // Longer than the 1.5 s an alerted rifleman patrols, so still patrolling here shows that an
    // unalerted one doesn't leave for cover by itself.
    Run(2.0);
    EXPECT_EQ(ai->currentState, State::Patrolling);
    ai->OnHit(MakeHit(5));
    EXPECT_EQ(ai->currentState, State::TakingCover);
    EXPECT_FALSE(ai->agent->isStopped());
    // The animator gets a tick to change state, so that a hurt reaction would be visible in the
    // next check.
    e->Tick(1.0 / 60);
    EXPECT_NE(ai->animator->currentStateName(), "Hit");
    EXPECT_TRUE(RunUntil([&] { return ai->currentState == State::Cover; }, 10));
}

TEST_F(Rifle, AHitWhileAlertedButStillPatrollingStopsItForOneRealSecond) {
    auto* ai = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.pathPoints = {Point("P0", Vec3(0, 0, 0)), Point("P1", Vec3(0, 0, 8))};
        a.coverPoint = Point("C", Vec3(-6, 0, 0));
    });
    e->Tick(1.0 / 60);
    ASSERT_EQ(ai->currentState, State::Patrolling);
    e->SetTimeScale(0.25f);  // the resume counts real time, not game time
    ai->OnHit(MakeHit(5));
    EXPECT_TRUE(ai->agent->isStopped());
    e->Tick(1.0 / 60);
    EXPECT_EQ(ai->animator->currentStateName(), "Hit");
    // This ends about 0.92 s after the hit, and the next run about 1.07 s after it. At a time
    // scale of 0.25 only about 0.27 s of game time has gone by then, so a game-time wait would
    // still hold the agent.
    Run(0.9);
    EXPECT_TRUE(ai->agent->isStopped());
    Run(0.15);
    EXPECT_FALSE(ai->agent->isStopped());
}

TEST_F(Rifle, ABossSwitchesCoverAt74PercentButNotAt80) {
    // Set before the spawn so that the boss starts with 100 health: the hits of 20 and 6 then
    // leave 80, where it stays, and 74, where it switches.
    SetRemote("EnemyHealthArmed", 100);
    GameObject* second = Point("C2", Vec3(8, 0, 0));
    auto* ai = Spawn<EnemyAI>("prefabs/enemies/rifle.json", Vec3(0, 0, 0), [&](EnemyAI& a) {
        a.isBoss = true;
        a.pathPoints = {Point("P", Vec3(0, 0, 0))};
        a.coverPoint = Point("C", Vec3(0, 0, 0));
        a.secondCoverPoint = second;
    });
    ASSERT_TRUE(RunUntil([&] { return ai->currentState == State::Cover; }, 5));
    ai->OnHit(MakeHit(20));
    EXPECT_FLOAT_EQ(ai->Health(), 80);
    EXPECT_EQ(ai->currentState, State::Cover);
    ai->OnHit(MakeHit(6));
    EXPECT_EQ(ai->currentState, State::SwitchingCover);
    ASSERT_TRUE(RunUntil([&] { return ai->currentState == State::Cover; }, 10))
        << engine::EnumName(ai->currentState) << " at " << ai->transform().position().x << " remaining "
        << ai->agent->remainingDistance() << " pending " << ai->agent->pathPending();
    EXPECT_LT(glm::length(ai->transform().position() - second->transform().position()), 0.6f);
}

TEST_F(Rifle, KillWithoutAHitOnlyWhenHealthIsAlreadyGone) {
    auto* ai = AtCover(true, 2);
    e->Tick(1.0 / 60);
    ai->CheckHealthBoss();
    EXPECT_FALSE(ai->isDead);
    // Health is emptied without a hit, so the death that follows comes from CheckHealthBoss alone;
    // the earlier call, with health left, had to change nothing.
    ai->health->Health = 0;
    ai->CheckHealthBoss();
    EXPECT_TRUE(ai->isDead);
    EXPECT_EQ(ai->currentState, State::Dead);
    EXPECT_EQ(spy.killed, 1);
    EXPECT_TRUE(ai->GetComponent<engine::Rigidbody>()->isKinematic);
    // Dead enemies ignore hits.
    ai->OnHit(MakeHit(5));
    // The count staying at 1 shows that a dead rifleman isn't reported a second time.
    EXPECT_EQ(spy.killed, 1);
}

}  // namespace
}  // namespace enemytest
