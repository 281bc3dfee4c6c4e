// The stand-alone boss, the simple bullet and the hostages in the small enemy arena: the player
// stands 12 m from the boss, inside its sight; moving him 40 m away takes him out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <set>

#include "apps/host/Host.h"
#include "game/enemies/BossAI.h"
#include "game/enemies/Prisoners.h"
#include "tests/game/enemies/EnemyFixture.h"
#include "tests/support/ScenarioHost.h"
#include "tests/support/TempDir.h"

namespace enemytest {
namespace {

using game::BossAI;
using State = BossAI::AIState;

// Drives a boss through sight, hits, runs, cover and death in the enemy arena and reads its state,
// waypoint index, trails and sounds. `Make` wires a boss while it is inactive and then enables it;
// `HidePlayer` and `ShowPlayer` move the player across its sight range, which is what switches it
// between patrolling and shooting. A boss that has the player in view from its first frame holds
// its fire until sight is lost once, so volley tests hide the player before showing him. Loops
// over several bosses destroy each one and run briefly before making the next.
class Boss : public Arena {
protected:
    void SetUp() override {
        Arena::SetUp();
        // Colliders take their shape when enabled: the arena sized them after that.
        for (GameObject* go : {player, e->Find("Floor")})
            for (auto* c : go->GetComponents<engine::Collider>()) {
                c->SetEnabled(false);
                c->SetEnabled(true);
            }
    }

    /// A boss at the origin facing the player (-z), with `n` waypoints 6 m apart along x; its
    /// pellet trails are copies of an inactive template, counted by `Trails`.
    BossAI* Make(int n, const std::function<void(BossAI&)>& configure = {}) {
        // The template is inactive and does not play by itself, so it draws nothing. Its duration
        // of 0.3 s sets how long the waits for vanished trails have to be.
        trail = FromJson(R"({"name": "Trail", "active": false,
            "components": [{"type": "ParticleEffect", "duration": 0.3, "playOnAwake": false}]})");
        GameObject* go = e->CreateObject("Boss");
        // Kept inactive until the fields are filled in, so the boss awakes with its waypoints,
        // muzzle and trail in place.
        go->SetActive(false);
        go->tag = "Enemy";
        go->transform().SetEulerAngles({0, 180, 0});
        go->AddComponent<engine::NavMeshAgent>();
        muzzle = e->CreateObject("Muzzle", &go->transform());
        // Local to the boss: with its half turn, 0.5 forward becomes -0.5 in world z, on the
        // player's side.
        muzzle->transform().SetLocalPosition(Vec3(0, 1.4f, 0.5f));
        BossAI* boss = go->AddComponent<BossAI>();
        for (int i = 0; i < n; ++i) boss->waypoints.push_back(Point("W" + std::to_string(i), Vec3(6.0f * i, 0, 0)));
        boss->sightLayers = {"Default", "Character"};
        boss->gunFirePoint = muzzle;
        boss->bulletTrail = trail->GetComponent<engine::ParticleEffect>();
        // Runs after the defaults and before the boss is enabled, so a test can override any of
        // them in time.
        if (configure) configure(*boss);
        go->SetActive(true);
        return boss;
    }
    // Builds an object from inline JSON. A failure is reported with the first load error and gives
    // null, or "?" if no error was recorded.
    GameObject* FromJson(const char* text) {
        auto def = std::make_shared<engine::ObjectDef>();
        def->file = "test";
        def->json = engine::Json::parse(text);
        std::vector<std::string> errors;
        GameObject* go = e->Instantiate(def, nullptr, &errors);
        EXPECT_TRUE(go) << (errors.empty() ? "?" : errors.front());
        return go;
    }
    std::vector<GameObject*> Trails() {
        std::vector<GameObject*> out;
        for (auto* p : e->FindObjectsOfType<engine::ParticleEffect>())
            if (&p->gameObject() != trail) out.push_back(&p->gameObject());
        return out;
    }
    void HidePlayer() { player->transform().SetLocalPosition(Vec3(0, 0, -40)); }
    void ShowPlayer() { player->transform().SetLocalPosition(Vec3(0, 0, -12)); }

    GameObject* trail = nullptr;
    GameObject* muzzle = nullptr;
};

// Damage leaves 80, 60 and 30 health, which picks waypoints 1, 2 and 3. The choice is held to the
// last waypoint there is: with three the final hit stays at 2, and with one all hits give 0.
TEST_F(Boss, HitsSendItToWaypointsByHealthLeft) {
    struct Case {
        int waypoints;
        std::vector<int> indexAfterEachHit;  // after hits of 20, 20 and 30
    };
    for (const Case& c : {Case{4, {1, 2, 3}}, Case{3, {1, 2, 2}}, Case{2, {1, 1, 1}}, Case{1, {0, 0, 0}}}) {
        BossAI* boss = Make(c.waypoints);
        // With the player in sight the boss would go from running to shooting in the next frame;
        // out of sight the state stays as the hit left it.
        HidePlayer();
        Run(0.1);
        const int damages[] = {20, 20, 30};
        for (int i = 0; i < 3; ++i) {
            boss->TakeDamage(damages[i]);
            EXPECT_EQ(boss->currentWaypointIndex, c.indexAfterEachHit[static_cast<std::size_t>(i)])
                << c.waypoints << " waypoints, hit " << i + 1;
            EXPECT_EQ(boss->State(), State::Running);
        }
        EXPECT_EQ(boss->CurrentHealth(), 30);
        // The old boss has to be gone before the next is made, or two would share the arena.
        e->Destroy(&boss->gameObject());
        Run(0.05);
    }
}

// Authored flags count just when there is one for each waypoint. Two flags for four waypoints are
// replaced by the default as a whole, whereas three for three are kept, even with waypoint 0 as
// the cover. The default marks 1 and 2 as far as they exist.
TEST_F(Boss, CoverFlagsDefaultToWaypointsOneAndTwo) {
    struct Case {
        int waypoints;
        std::vector<bool> authored, expected;
    };
    for (const Case& c : {Case{4, {}, {false, true, true, false}}, Case{2, {}, {false, true}},
                          Case{1, {}, {false}}, Case{4, {true, false}, {false, true, true, false}},
                          Case{3, {true, false, false}, {true, false, false}}}) {
        BossAI* boss = Make(c.waypoints, [&](BossAI& b) { b.isCoverWaypoint = c.authored; });
        Run(0.05);
        EXPECT_EQ(boss->isCoverWaypoint, c.expected) << c.waypoints << " waypoints";
        EXPECT_EQ(boss->coverSpots.size(), c.expected.size());
        e->Destroy(&boss->gameObject());
        Run(0.05);
    }
}

TEST_F(Boss, AVolleyIsFivePelletsWithinFifteenDegreesThatOnlyDraw) {
    BossAI* boss = Make(0);
    HidePlayer();  // no volleys of its own
    Run(0.05);
    // Stopping puts the boss in the idle state, so both the ignored run and the refused volley can
    // be told from a change of state.
    boss->StopAndFacePlayer();
    boss->TriggerRun(0);  // ignored: no waypoints
    ASSERT_EQ(boss->State(), State::Idle);
    boss->InstantiateShotgunPellets();
    EXPECT_TRUE(Trails().empty()) << "only while shooting";

    // Shooting again (the player seen once more): one volley of its own, then none for a
    // long while; the rest are fired by hand.
    boss->shootingInterval = 1000;
    ShowPlayer();
    Run(0.05);
    ASSERT_EQ(boss->State(), State::Shooting);
    // Longer than the 0.3 s life of a trail, so the boss's own volley is gone and does not add to
    // the count of five.
    Run(0.4);
    ASSERT_TRUE(Trails().empty());
    const float healthBefore = playerHealth->Health;
    float widest = 0;
    // Twenty volleys give 100 directions, enough for the widest angle to say something about the
    // spread. Each volley must vanish before the next is fired.
    for (int v = 0; v < 20; ++v) {
        boss->InstantiateShotgunPellets();
        std::vector<GameObject*> trails = Trails();
        ASSERT_EQ(trails.size(), 5u) << "volley " << v;
        for (GameObject* t : trails) {
            Vec3 d = t->transform().forward();
            // The muzzle faces -z; yaw about world y and pitch about world x, from there.
            float yaw = glm::degrees(std::atan2(-d.x, -d.z));
            // The clamp keeps a rounding error in the unit vector from taking the arcsine out of
            // its range. A pellet straight ahead, (0, 0, -1), gives 0 for both angles.
            float pitch = glm::degrees(std::asin(std::clamp(d.y, -1.0f, 1.0f)));
            EXPECT_LE(std::abs(yaw), 15.01f);
            EXPECT_LE(std::abs(pitch), 15.01f);
            widest = std::max({widest, std::abs(yaw), std::abs(pitch)});
        }
        Run(0.35);  // each trail lives for its effect's duration
        EXPECT_TRUE(Trails().empty()) << "volley " << v;
    }
    EXPECT_GT(widest, 10.0f) << "the pellets spread";
    EXPECT_EQ(playerHealth->Health, healthBefore) << "pellets deal no damage";
}

// Entering the shooting state and firing are separate: the boss holds the state for 3 s with no
// trail, and the first volley comes with the next sighting after a loss.
TEST_F(Boss, SeenFromTheFirstFrameItShootsOnlyAfterLosingSightOnce) {
    BossAI* boss = Make(2);
    Run(3);
    EXPECT_EQ(boss->State(), State::Shooting);
    EXPECT_TRUE(Trails().empty()) << "no volley before sight was lost";
    HidePlayer();
    Run(0.2);
    EXPECT_EQ(boss->State(), State::Patrolling);
    ShowPlayer();
    Run(0.1);
    EXPECT_EQ(boss->State(), State::Shooting);
    // 0.1 s is shorter than the life of a trail and than the pause between volleys, so exactly one
    // volley is in the air.
    EXPECT_EQ(Trails().size(), 5u);
}

// The hit takes effect inside the call, and with the player in view the state then lasts a single
// frame. The run's other effects, the agent's speed and the waypoint index, outlast the state.
TEST_F(Boss, AHitsRunIsCutShortByAShootSequenceTheNextFrame) {
    BossAI* boss = Make(4);
    Run(0.1);
    boss->TakeDamage(20);
    EXPECT_EQ(boss->State(), State::Running);
    auto* agent = boss->GetComponent<engine::NavMeshAgent>();
    EXPECT_EQ(agent->speed, boss->runSpeed);
    Run(1.0 / 60);
    EXPECT_EQ(boss->State(), State::Shooting);
    EXPECT_EQ(agent->speed, boss->runSpeed) << "the agent keeps running to the chosen waypoint";
    EXPECT_EQ(boss->currentWaypointIndex, 1);
}

TEST_F(Boss, TriggerRunTakesOnlyAnIndexInsideTheWaypoints) {
    // Three waypoints allow 0 to 2, so these are the values just outside on both sides and one far
    // beyond.
    for (int index : {-1, 3, 99}) {
        BossAI* boss = Make(3);
        HidePlayer();
        Run(0.05);
        // Starts from idle, so a run accepted by mistake would show as a change of state.
        boss->StopAndFacePlayer();
        boss->TriggerRun(index);
        EXPECT_EQ(boss->State(), State::Idle) << index;
        e->Destroy(&boss->gameObject());
        Run(0.05);
    }
    BossAI* boss = Make(3);
    HidePlayer();
    Run(0.05);
    const int index = boss->currentWaypointIndex;
    // Index 2 differs from the waypoint the patrol is on, so the check below can tell whether the
    // run wrote it.
    boss->TriggerRun(2);
    EXPECT_EQ(boss->State(), State::Running);
    EXPECT_EQ(boss->currentWaypointIndex, index) << "a given run leaves the index alone";
}

// With no waypoint to walk to, the patrol has nothing to wait for on the way, so it must still
// give up the frame on each round. The later sighting shows that it can be interrupted as well.
TEST_F(Boss, WithoutWaypointsThePatrolRestartsWhileThePlayerIsAway) {
    BossAI* boss = Make(0);
    HidePlayer();
    Run(2);  // a hang would never return
    EXPECT_EQ(boss->State(), State::Patrolling);
    ShowPlayer();
    Run(0.1);
    EXPECT_EQ(boss->State(), State::Shooting);
}

TEST_F(Boss, PatrolTakesCoverThenTurnsIdle) {
    // A short cover time keeps the second wait small. The first limit is longer because the boss
    // has to walk 6 m to waypoint 1.
    BossAI* boss = Make(3, [](BossAI& b) { b.coverDuration = 1; });
    HidePlayer();
    ASSERT_TRUE(RunUntil([&] { return boss->State() == State::TakingCover; }, 20)) << "waypoint 1 is a cover";
    EXPECT_EQ(boss->currentWaypointIndex, 1);
    ASSERT_TRUE(RunUntil([&] { return boss->State() == State::Idle; }, 3));
}

// Calls each public action on the dead boss and then moves the player into and out of sight, so
// both outside calls and its own routines are tried.
TEST_F(Boss, DeathIsFinalAndCountsOnce) {
    BossAI* boss = Make(4);
    HidePlayer();
    Run(0.1);
    boss->TakeDamage(20);  // a run in flight
    // Health goes from 80 to -20. It is not held at zero, and the hit after death leaves it there,
    // which is how the later check knows the hit was ignored.
    boss->TakeDamage(100);
    ASSERT_EQ(boss->State(), State::Dead);
    EXPECT_EQ(spy.killed, 1);
    // Taken before the player moves, so a boss that still turned towards him would end with
    // another rotation.
    const engine::Quat facing = boss->transform().rotation();
    ShowPlayer();
    boss->TakeDamage(10);
    boss->TriggerRun(2);
    boss->StopAndFacePlayer();
    boss->StartPatrolling();
    boss->InstantiateShotgunPellets();
    Run(5);
    HidePlayer();
    Run(2);
    EXPECT_EQ(boss->State(), State::Dead);
    EXPECT_EQ(boss->CurrentHealth(), -20);
    EXPECT_EQ(spy.killed, 1);
    EXPECT_TRUE(Trails().empty()) << "a dead boss never shoots";
    EXPECT_EQ(boss->transform().rotation(), facing) << "nor turns";
}

TEST_F(Boss, ItsVolleysPainAndDeathAreHeardAtTheSoundVolume) {
    e->trace().KeepInMemory(true);
    prefs->SetFloat("sfxVolume", 0.5f);
    // The content's boss, so its sound wiring is the one checked.
    BossAI* boss = Spawn<BossAI>("prefabs/enemies/boss.json", Vec3(0), {}, Vec3(0, 180, 0));
    ASSERT_TRUE(boss);
    // Counts the plays of a clip and checks the volume of each on the way. A record without a
    // volume reads as -1 and fails.
    auto heard = [&](const char* clip) {
        int n = 0;
        for (const auto& r : e->trace().Records())
            if (r.value("kind", "") == "sound" && r.value("clip", "") == clip) {
                EXPECT_FLOAT_EQ(r.value("volume", -1.0f), 0.5f) << clip;
                ++n;
            }
        return n;
    };
    // Sees the player, loses him and sees him again, since the first sighting alone brings no
    // volley.
    Run(0.5);
    HidePlayer();
    Run(0.2);
    ShowPlayer();
    Run(2.1);  // two volleys, shootingInterval apart
    EXPECT_EQ(heard("gunshot"), 2);
    EXPECT_EQ(heard("batonHit"), 0);
    boss->TakeDamage(40);
    EXPECT_EQ(heard("batonHit"), 1) << "pain";
    EXPECT_EQ(heard("concussion"), 0);
    // Together with the 40 before, this uses up exactly 100 health, so reaching zero is enough to
    // die.
    boss->TakeDamage(60);
    EXPECT_EQ(heard("batonHit"), 2) << "the killing hit hurts too";
    EXPECT_EQ(heard("concussion"), 1) << "death";
    boss->TakeDamage(10);
    Run(3);
    EXPECT_EQ(heard("batonHit"), 2) << "a dead boss is silent";
    EXPECT_EQ(heard("concussion"), 1);
    EXPECT_EQ(heard("gunshot"), 2);
}

// Sends the hit to the boss's own object by the shared delivery path, not by calling `TakeDamage`,
// so the link between the two is covered: 100 - 35 = 65.
TEST_F(Boss, ThePlayersHitsReachItsHealth) {
    BossAI* boss = Make(4);
    HidePlayer();
    Run(0.1);
    game::DeliverHit(boss->gameObject(), MakeHit(35));
    EXPECT_EQ(boss->CurrentHealth(), 65);
}

TEST_F(Boss, ABulletGoesAfterItsLifetimeOrAtItsFirstContact) {
    GameObject* lone = e->CreateObject("Lone");
    lone->AddComponent<game::Bullet>();
    // A reference that turns empty when its object is destroyed, so it can be tested after the
    // bullet is gone.
    engine::Ref<GameObject> loneRef = lone;
    Run(1.9);
    EXPECT_TRUE(loneRef) << "still flying at 1.9 s";
    Run(0.2);
    EXPECT_FALSE(loneRef) << "gone 2 s after it was created";

    GameObject* wall = e->CreateObject("Wall");
    // Inactive while the size is set, because a collider takes its shape when it is enabled.
    wall->SetActive(false);
    wall->transform().SetLocalPosition(Vec3(0, 1, 3));
    wall->AddComponent<engine::BoxCollider>()->size = Vec3(4, 4, 0.5f);
    wall->SetActive(true);
    GameObject* shot = e->CreateObject("Shot");
    shot->transform().SetLocalPosition(Vec3(0, 1, 0));
    shot->AddComponent<engine::SphereCollider>()->radius = 0.1f;
    auto* body = shot->AddComponent<engine::Rigidbody>();
    body->useGravity = false;
    shot->AddComponent<game::Bullet>();
    engine::Ref<GameObject> shotRef = shot;
    // The near face of the wall is at z = 2.75, so a bullet of radius 0.1 touches it after about
    // 0.09 s at 30 m/s. The 0.5 s run is far below the 2 s lifetime, so the contact must be what
    // destroys it.
    body->SetVelocity(Vec3(0, 0, 30));
    Run(0.5);
    EXPECT_FALSE(shotRef) << "destroyed at the wall, before its lifetime";
}

// ---- in the campaign description ----

TEST(BossInTheCampaign, ItsPatrolPointsBecomeItsWaypointsAndItCountsAsAKill) {
    namespace fs = std::filesystem;
    // The level is edited in a copy of the content, so the real files stay as they are and the
    // rest of the campaign loads as usual.
    testsupport::TempDir dir("qm-boss-campaign");
    fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
    // A boss in the second wave of the first campaign level, beside its one rifleman.
    const fs::path file = dir.Path() / "campaign" / "04-yard.json";
    engine::Json level = engine::Json::parse(std::ifstream(file));
    engine::Json& enemies = level["waves"][1]["enemies"];
    enemies.erase(1);
    // The first patrol point is the boss's own place. The four points give four waypoints in the
    // same order.
    enemies.push_back({{"kind", "boss"}, {"at", {0, 36}}, {"patrol", {{0, 36}, {-5, 35}, {5, 35}, {0, 39}}}});
    const std::string bossName = "Enemy2_" + std::to_string(enemies.size());  // the wave's last enemy
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the scenario loads it.
    std::ofstream(file) << level.dump(1);

    engine::Json sc = {{"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}, {"UnlockedLevels", 3}}},
                       {"start_scene", "Level"}};
    std::string error;
    auto run = testsupport::StartScenario(sc, "boss.json", &error, {.contentDir = dir.Path()});
    ASSERT_TRUE(run) << error;
    engine::Ref<BossAI> boss;  // found once its wave begins
    // At most 2400 frames. The name is checked too, so no other boss can be taken for the one
    // added here.
    for (int i = 0; i < 40 * 60 && !boss; ++i) {
        run->Frame();
        for (BossAI* b : run->engine().FindObjectsOfType<BossAI>())
            if (b->gameObject().name == bossName) boss = engine::Ref<BossAI>(b);
    }
    ASSERT_TRUE(boss);
    ASSERT_EQ(boss->waypoints.size(), 4u);
    // Points in the description are relative to the level, so the level's origin, two parents
    // above the boss, is subtracted. The pair (-5, 35) is x and z.
    const Vec3 origin = boss->gameObject().transform().parent()->parent()->position();
    EXPECT_LT(glm::length(boss->waypoints[1]->transform().position() - origin - Vec3(-5, 0, 35)), 0.01f);
    auto designed = [&](const char* name) {
        for (const auto& r : run->engine().trace().Records())
            if (r.value("kind", "") == "design" && r.value("name", "") == name) return true;
        return false;
    };
    // Plays on until the level reports its end, for 5400 frames at most. If it never does, the
    // checks below fail and the test does not hang.
    for (int i = 0; i < 90 * 60 && !designed("MainMenu:Play:Level4:Complete"); ++i) run->Frame();
    EXPECT_TRUE(designed("MainMenu:Play:Level4:Wave2:End")) << "the wave counts the boss's death";
    ASSERT_TRUE(boss) << "the body stays";
    EXPECT_EQ(boss->State(), State::Dead);
}

// ---- hostages ----

class Hostages : public Arena {};

TEST_F(Hostages, TheyStartTheirAnimationsIndependentlyWithinThreeSeconds) {
    std::vector<game::Prisoners*> hostages;
    for (int i = 0; i < 8; ++i) {
        GameObject* go = e->CreateObject("Hostage" + std::to_string(i));
        // Disabled beforehand, so an enabled animator at the end shows that the hostage switched
        // it on.
        go->AddComponent<engine::Animator>()->SetEnabled(false);
        hostages.push_back(go->AddComponent<game::Prisoners>());
    }
    std::vector<double> startedAt(hostages.size(), -1);
    double t = 0;
    // Runs a little past the 3 s limit, so a start in the last moment is still seen.
    while (t < 3.2) {
        Run(1.0 / 60);
        t += 1.0 / 60;
        // The value 0 means not started, and -1 keeps the first moment from being overwritten in
        // later frames.
        for (std::size_t i = 0; i < hostages.size(); ++i)
            if (startedAt[i] < 0 && hostages[i]->celebration != 0) startedAt[i] = t;
    }
    std::set<double> moments;
    for (std::size_t i = 0; i < hostages.size(); ++i) {
        EXPECT_TRUE(hostages[i]->prisonerAnimator->enabled()) << i;
        EXPECT_GE(startedAt[i], 0) << "hostage " << i << " started within 3 s";
        float c = hostages[i]->celebration;
        EXPECT_TRUE(c >= 1 && c <= 8 && c == std::floor(c)) << c;
        moments.insert(startedAt[i]);
    }
    // Hostages that start in the same frame share one entry, so eight different moments cannot be
    // required; four still rule out a common start.
    EXPECT_GE(moments.size(), 4u) << "not in step";
}

TEST_F(Hostages, AnEscapingHostageIsGoneFourSecondsLaterArrivedOrNot) {
    GameObject* go = e->CreateObject("Hostage");
    go->AddComponent<engine::NavMeshAgent>()->speed = 1;
    go->AddComponent<engine::Animator>();
    auto* hostage = go->AddComponent<game::Prisoners>();
    // The exit is about 42 m away and the agent walks at 1 m/s, so it covers some 4 m before the
    // time is up. The removal therefore cannot depend on arriving.
    hostage->escapePoint = Point("Exit", Vec3(30, 0, 30));
    engine::Ref<GameObject> ref = go;
    Run(0.5);
    hostage->MakeAnEscape();
    // The two checks at 3.9 s and 4.1 s enclose the 4 s delay, counted from the call and not from
    // the hostage's creation.
    Run(3.9);
    EXPECT_TRUE(ref);
    Run(0.2);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace enemytest
