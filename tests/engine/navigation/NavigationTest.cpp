// Navigation: mesh build and cache, queries, and crowd agents as the game's enemies use them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/navigation/NavCrowd.h"
#include "engine/navigation/NavMesh.h"

namespace engine {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// A 20 x 20 floor with a wall across the middle: x in [-6, 6], z in [-0.5, 0.5].
NavGeometry WallLevel() {
    // The plane takes its full size and the box its half extents: (6, 1, 0.5) around y = 1 makes a
    // wall 12 m long, 2 m high and 1 m thick.
    NavGeometry g;
    g.AddPlane(Vec3(0), Vec2(20, 20));
    g.AddBox(Vec3(0, 1, 0), Vec3(6, 1, 0.5f));
    return g;
}

// Records a failed build but still returns, because GoogleTest's fatal assertions need a void
// function. The mesh may then be null, so callers assert on it before use.
std::shared_ptr<NavMesh> BuildOrFail(const NavGeometry& g, const NavBuildSettings& s = {}) {
    NavBuildResult r = NavMesh::Build(g, s);
    EXPECT_TRUE(r) << r.error;
    return r.mesh;
}

// The arrival test every enemy uses.
bool Arrived(const NavCrowd& crowd, NavAgentId id) {
    // Pending is asked first, since the distance is known only once the path is.
    return !crowd.PathPending(id) && crowd.RemainingDistance(id) < 0.5f;
}

// Steps the crowd until `done` holds; returns the seconds it took, or -1 after `limit` seconds.
float RunUntil(NavCrowd& crowd, const std::function<bool()>& done, float limit = 30.0f,
               const std::function<void()>& eachFrame = {}) {
    // The order within a frame is update, then the per-frame check, then the end condition, so the
    // last frame is checked too. The result is at least one frame, 1/60 s, which lets callers test
    // for success with > 0.
    for (int frame = 0; frame * kDt < limit; ++frame) {
        crowd.Update(kDt);
        if (eachFrame) eachFrame();
        if (done()) return static_cast<float>(frame + 1) * kDt;
    }
    // Tests that just want time to pass give a condition that is never true and ignore this value.
    return -1;
}

// Gives each test its own crowd on the wall level, with one agent of default parameters at start
// and the wall between it and goal.
class WallLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        mesh = BuildOrFail(WallLevel());
        // A fatal failure here also keeps the test body from running, so the bodies use mesh,
        // crowd and agent without checking them.
        ASSERT_TRUE(mesh);
        crowd = std::make_unique<NavCrowd>(mesh);
        std::string error;
        agent = crowd->AddAgent(start, NavAgentParams{}, &error);
        ASSERT_TRUE(crowd->Contains(agent)) << error;
    }
    std::shared_ptr<NavMesh> mesh;
    std::unique_ptr<NavCrowd> crowd;
    NavAgentId agent;
    const Vec3 start{0, 0, -5};
    const Vec3 goal{0, 0, 5};
};

TEST(NavMeshTest, PathGoesAroundTheWall) {
    auto mesh = BuildOrFail(WallLevel());
    ASSERT_TRUE(mesh);
    NavPath path = mesh->FindPath(Vec3(0, 0, -5), Vec3(0, 0, 5));
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    // The two ends and at least one bend.
    ASSERT_GE(path.corners.size(), 3u);
    // Straight through is 10 m; around an end of the 12 m wall is well over 14 m.
    EXPECT_GT(path.length, 14.0f);
    EXPECT_NEAR(path.corners.back().z, 5.0f, 0.1f);
    // The bends lie past the wall's end at 6 m, as the mesh keeps clear of the wall by the agent's
    // radius.
    for (std::size_t i = 1; i + 1 < path.corners.size(); ++i) EXPECT_GT(std::abs(path.corners[i].x), 6.0f);

    // A ray follows the mesh in a straight line and does not look for a way round. The result is
    // filled in both cases, and its hit flag tells a blocked ray from a clear one.
    auto ray = mesh->Raycast(Vec3(0, 0, -5), Vec3(0, 0, 5));
    ASSERT_TRUE(ray);
    EXPECT_TRUE(ray->hit);
    // It stops short of the wall's near face at z = -0.5.
    EXPECT_LT(ray->position.z, -0.5f);
    // At x = -8 the line passes beyond the end of the wall.
    auto clear = mesh->Raycast(Vec3(-8, 0, -5), Vec3(-8, 0, 5));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(clear->hit);
}

TEST(NavMeshTest, SamplePositionFindsNearestPointWithinDistance) {
    auto mesh = BuildOrFail(WallLevel());
    ASSERT_TRUE(mesh);
    // The point is 1 m above the floor: a reach of 1.5 finds it, the reach of 0.5 below does not.
    auto above = mesh->SamplePosition(Vec3(3, 1.0f, -4), 1.5f);
    ASSERT_TRUE(above);
    EXPECT_NEAR(above->position.x, 3, 0.01f);
    // The height gets a wider allowance than x because the mesh surface need not lie exactly on
    // the floor.
    EXPECT_NEAR(above->position.y, 0, 0.25f);
    EXPECT_NEAR(above->distance, 1.0f, 0.25f);
    EXPECT_FALSE(mesh->SamplePosition(Vec3(3, 1.0f, -4), 0.5f));  // floor is 1 m below
    EXPECT_FALSE(mesh->SamplePosition(Vec3(40, 0, 40), 2.0f));
    EXPECT_FALSE(mesh->SamplePosition(Vec3(0, 0, 0), 0.0f));
    // A start off the mesh yields no corners at all, not a partial path.
    EXPECT_FALSE(mesh->FindPath(Vec3(40, 0, 40), Vec3(0, 0, 5)).corners.size());
}

TEST_F(WallLevelTest, AgentWalksAroundObstacleAndReportsArrivalLikeEnemiesExpect) {
    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    // Until the crowd has run, the path is not known.
    EXPECT_TRUE(crowd->PathPending(agent));
    // Infinity while the path is unknown means that a distance test alone cannot take the agent
    // for arrived.
    EXPECT_TRUE(std::isinf(crowd->RemainingDistance(agent)));
    EXPECT_FALSE(Arrived(*crowd, agent));

    // Starting previous at a huge value keeps the first known distance from counting as growth.
    float firstKnown = -1, previous = 1e9f;
    bool enteredWall = false, grewMuch = false;
    const float took = RunUntil(*crowd, [&] { return Arrived(*crowd, agent); }, 30.0f, [&] {
        const Vec3 p = crowd->Position(agent);
        // Checked in each frame, as the agent's end position would not tell whether it had cut
        // through.
        if (std::abs(p.x) < 6.0f && std::abs(p.z) < 0.5f) enteredWall = true;
        // Frames without a known path are left out, or their infinite distance would be taken for
        // the first one and spoil the comparisons.
        if (crowd->PathPending(agent)) return;
        const float left = crowd->RemainingDistance(agent);
        if (firstKnown < 0) firstKnown = left;
        // Small rises are let through; a jump of more than 0.3 m in a frame would mean the
        // distance is not following the route.
        if (left > previous + 0.3f) grewMuch = true;
        previous = left;
    });
    ASSERT_GT(took, 0) << "agent never arrived; at " << crowd->Position(agent).x << ", " << crowd->Position(agent).z;
    EXPECT_FALSE(enteredWall);
    EXPECT_FALSE(grewMuch);
    EXPECT_GT(firstKnown, 14.0f);  // measured along the way round, not straight through
    // 3.5 m/s over ~16 m, plus acceleration and braking.
    EXPECT_GT(took, 4.5f);
    EXPECT_LT(took, 10.0f);
    EXPECT_LT(glm::distance(crowd->Position(agent), goal), 0.6f);

    // Left alone it settles on the destination and stops.
    RunUntil(*crowd, [&] { return crowd->RemainingDistance(agent) == 0; }, 5.0f);
    // Settled values are exact. Note the mix further down: the agent has no path any more, yet its
    // status reads Complete, so a missing path alone is no sign of failure.
    EXPECT_EQ(crowd->RemainingDistance(agent), 0.0f);
    EXPECT_LT(glm::distance(crowd->Position(agent), crowd->Destination(agent)), 0.06f);
    EXPECT_LT(glm::distance(Vec2(crowd->Position(agent).x, crowd->Position(agent).z), Vec2(goal.x, goal.z)), 0.06f);
    EXPECT_EQ(crowd->Velocity(agent), Vec3(0));
    EXPECT_FALSE(crowd->HasPath(agent));
    EXPECT_FALSE(crowd->PathPending(agent));
    EXPECT_EQ(crowd->PathStatus(agent), NavPathStatus::Complete);
}

TEST_F(WallLevelTest, OffMeshDestinationIsRefusedAndKeepsCurrentPath) {
    EXPECT_FALSE(crowd->SetDestination(agent, Vec3(50, 0, 50)));
    EXPECT_FALSE(crowd->PathPending(agent));
    // An agent that was never sent anywhere reports 0, unlike one whose path is pending.
    EXPECT_EQ(crowd->RemainingDistance(agent), 0.0f);

    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    // One step makes the path known, so the refusal that follows has something it could wrongly
    // clear.
    crowd->Update(kDt);
    EXPECT_FALSE(crowd->SetDestination(agent, Vec3(0, 30, 0)));  // far above the floor
    EXPECT_TRUE(crowd->HasPath(agent));
    // The destination is still the earlier goal at z = 5.
    EXPECT_NEAR(crowd->Destination(agent).z, 5.0f, 0.01f);

    std::string error;
    // Adding off the mesh returns an id the crowd does not contain, and the reason gives the
    // position with two decimals.
    NavAgentId off = crowd->AddAgent(Vec3(50, 0, 50), NavAgentParams{}, &error);
    EXPECT_FALSE(crowd->Contains(off));
    EXPECT_NE(error.find("(50.00, 0.00, 50.00)"), std::string::npos) << error;
    EXPECT_NE(error.find("not on the navigation mesh"), std::string::npos) << error;
}

TEST_F(WallLevelTest, StoppedAgentBrakesKeepsPathAndResumes) {
    NavAgentParams p;
    // At 20 m/s² the agent stops from 3.5 m/s in under 0.2 s and about 0.3 m, well inside the half
    // second allowed below.
    p.acceleration = 20;
    crowd->SetParams(agent, p);
    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    RunUntil(*crowd, [] { return false; }, 1.0f);
    ASSERT_GT(glm::length(crowd->Velocity(agent)), 2.0f);

    crowd->SetStopped(agent, true);
    RunUntil(*crowd, [] { return false; }, 0.5f);
    const Vec3 held = crowd->Position(agent);
    RunUntil(*crowd, [] { return false; }, 1.0f);
    EXPECT_LT(glm::distance(crowd->Position(agent), held), 0.01f);
    EXPECT_LT(glm::length(crowd->Velocity(agent)), 0.01f);
    EXPECT_TRUE(crowd->HasPath(agent));
    // Roughly 3 m of about 16 m have been walked, so the distance still counts the rest of the
    // route.
    EXPECT_GT(crowd->RemainingDistance(agent), 5.0f);

    // A dead enemy's speed 0 leaves it standing, with finite numbers.
    p.speed = 0;
    crowd->SetParams(agent, p);
    crowd->SetStopped(agent, false);
    RunUntil(*crowd, [] { return false; }, 0.5f);
    // The speed of 0 must not turn into a value that is not a number and spread to the position.
    EXPECT_TRUE(std::isfinite(crowd->Velocity(agent).x));
    EXPECT_LT(glm::distance(crowd->Position(agent), held), 0.01f);

    p.speed = 3.5f;
    crowd->SetParams(agent, p);
    // No new destination is given: the path has outlived both the stop and the zero speed.
    EXPECT_GT(RunUntil(*crowd, [&] { return Arrived(*crowd, agent); }), 0);
}

TEST_F(WallLevelTest, StoppingDistanceHaltsShortOfDestination) {
    NavAgentParams p;
    p.stoppingDistance = 1.5f;
    crowd->SetParams(agent, p);
    // An open 8 m walk along this side of the wall, long enough to reach full speed before
    // braking.
    const Vec3 near(-8, 0, -5);
    ASSERT_TRUE(crowd->SetDestination(agent, near));
    ASSERT_GT(RunUntil(*crowd, [&] {
        return !crowd->PathPending(agent) && crowd->RemainingDistance(agent) <= p.stoppingDistance;
    }), 0);
    // Time to come to rest, so the distance read next is the final one.
    RunUntil(*crowd, [] { return false; }, 2.0f);
    const float left = crowd->RemainingDistance(agent);
    EXPECT_LE(left, 1.5f);
    EXPECT_GT(left, 0.8f);  // braking from 3.5 m/s at 8 m/s² carries it under a metre further
    EXPECT_LT(glm::length(crowd->Velocity(agent)), 0.01f);
}

TEST_F(WallLevelTest, WarpMovesAtOnceAndRefusesOffMeshPoints) {
    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    crowd->Update(kDt);
    // The point is half a metre above the floor, and the agent lands on the mesh below it.
    ASSERT_TRUE(crowd->Warp(agent, Vec3(8, 0.5f, 8)));
    EXPECT_NEAR(crowd->Position(agent).x, 8, 0.01f);
    EXPECT_NEAR(crowd->Position(agent).y, 0, 0.25f);
    // The path belonged to the old place and is dropped. The distance goes to 0, so warped agents
    // look idle and need a new destination.
    EXPECT_FALSE(crowd->HasPath(agent));
    EXPECT_EQ(crowd->RemainingDistance(agent), 0.0f);

    EXPECT_FALSE(crowd->Warp(agent, Vec3(0, 0, 60)));
    // The refused warp leaves the agent where the good one put it.
    EXPECT_NEAR(crowd->Position(agent).x, 8, 0.01f);
}

TEST_F(WallLevelTest, DisabledAgentTakesNoDestinationAndReEnablesInPlace) {
    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    RunUntil(*crowd, [] { return false; }, 0.5f);
    const Vec3 at = crowd->Position(agent);
    ASSERT_TRUE(crowd->SetEnabled(agent, false));
    EXPECT_FALSE(crowd->IsEnabled(agent));
    EXPECT_FALSE(crowd->SetDestination(agent, goal));
    RunUntil(*crowd, [] { return false; }, 0.5f);
    // Compared exactly, since updates must pass a disabled agent by.
    EXPECT_EQ(crowd->Position(agent), at);

    ASSERT_TRUE(crowd->SetEnabled(agent, true));
    EXPECT_LT(glm::distance(crowd->Position(agent), at), 0.01f);
    // Enabling restores the place but not the journey, so the destination has to be given again.
    EXPECT_FALSE(crowd->HasPath(agent));
    ASSERT_TRUE(crowd->SetDestination(agent, goal));
    EXPECT_GT(RunUntil(*crowd, [&] { return Arrived(*crowd, agent); }), 0);
}

TEST_F(WallLevelTest, FacingTurnsTowardTravelAtAngularSpeed) {
    NavAgentParams p;
    p.angularSpeed = 90;
    crowd->SetParams(agent, p);
    crowd->SetFacingYaw(agent, 0);  // toward +z
    ASSERT_TRUE(crowd->SetDestination(agent, Vec3(8, 0, -5)));  // toward +x: yaw 90
    // previous starts at 0 to match the yaw set above, so the first step is measured correctly.
    float maxStep = 0, previous = 0;
    RunUntil(*crowd, [] { return false; }, 0.5f, [&] {
        const float yaw = crowd->FacingYaw(agent);
        maxStep = std::max(maxStep, std::abs(yaw - previous));
        previous = yaw;
    });
    // 90 degrees per second over 1/60 s is 1.5 degrees a frame; the small extra is for rounding.
    EXPECT_LE(maxStep, 90 * kDt + 1e-3f);
    // 1.5 s in all, while a quarter turn at this rate needs 1 s.
    RunUntil(*crowd, [] { return false; }, 1.0f);
    EXPECT_NEAR(crowd->FacingYaw(agent), 90.0f, 3.0f);
}

// A removed agent's slot is used again, so the index alone cannot tell the old handle from the new
// one. Calls with the old handle must fail and must not reach the agent that took its place.
TEST_F(WallLevelTest, RemovedAgentHandleGoesStale) {
    crowd->RemoveAgent(agent);
    EXPECT_FALSE(crowd->Contains(agent));
    NavAgentId next = crowd->AddAgent(Vec3(5, 0, 5), NavAgentParams{});
    ASSERT_TRUE(crowd->Contains(next));
    EXPECT_EQ(next.index, agent.index);
    EXPECT_FALSE(crowd->SetDestination(agent, goal));
    // A stale handle reads as the origin, which is also a valid position; Contains is what tells
    // the two apart.
    EXPECT_EQ(crowd->Position(agent), Vec3(0));
    EXPECT_NEAR(crowd->Position(next).x, 5, 0.01f);
    EXPECT_EQ(crowd->AgentCount(), 1);
}

TEST(NavCrowdTest, UnreachableDestinationEndsAtNearestReachablePoint) {
    NavGeometry g;
    g.AddPlane(Vec3(0), Vec2(10, 10));
    // The floor ends at x = 5 and the island starts at x = 7.
    g.AddPlane(Vec3(10, 0, 0), Vec2(6, 6));  // an island 2 m beyond the floor's edge
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    NavCrowd crowd(mesh);
    NavAgentId id = crowd.AddAgent(Vec3(-3, 0, 0), NavAgentParams{});
    ASSERT_TRUE(crowd.SetDestination(id, Vec3(10, 0, 0)));
    // Waits for 0 and not for the usual half metre, so that the agent has settled where its path
    // ends.
    ASSERT_GT(RunUntil(crowd, [&] { return !crowd.PathPending(id) && crowd.RemainingDistance(id) == 0; }), 0);
    EXPECT_EQ(crowd.PathStatus(id), NavPathStatus::Complete);  // settled at the end of its path
    EXPECT_NEAR(crowd.Position(id).x, 4.5f, 0.3f);             // floor edge less the radius
    // The shortfall shows in the mesh query, which reports Partial, while the settled agent above
    // reads Complete. Code that must know whether a place can be reached has to ask the mesh.
    EXPECT_EQ(mesh->FindPath(Vec3(-3, 0, 0), Vec3(10, 0, 0)).status, NavPathStatus::Partial);
}

TEST(NavMeshCacheTest, SecondBuildLoadsIdenticalMeshFromCache) {
    const auto dir = std::filesystem::temp_directory_path() / ("qm-nav-cache-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, as the first build must find
    // no file.
    std::filesystem::remove_all(dir);
    const NavCacheOptions cache{dir.string()};
    const NavGeometry g = WallLevel();

    NavBuildResult first = NavMesh::Build(g, {}, cache);
    ASSERT_TRUE(first) << first.error;
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.cacheWarning.empty()) << first.cacheWarning;

    NavBuildResult second = NavMesh::Build(g, {}, cache);
    ASSERT_TRUE(second) << second.error;
    EXPECT_TRUE(second.fromCache);
    // The whole data must match, so a mesh from the cache behaves like one just built.
    EXPECT_EQ(second.mesh->Data(), first.mesh->Data());
    EXPECT_EQ(second.mesh->PolygonCount(), first.mesh->PolygonCount());
    const NavPath a = first.mesh->FindPath(Vec3(0, 0, -5), Vec3(0, 0, 5));
    const NavPath b = second.mesh->FindPath(Vec3(0, 0, -5), Vec3(0, 0, 5));
    EXPECT_EQ(a.corners, b.corners);

    // Other settings are another mesh.
    NavBuildSettings wide;
    // The same geometry with a wider agent must miss the cache, or agents would get a mesh made
    // for another size.
    wide.agentRadius = 0.8f;
    NavBuildResult other = NavMesh::Build(g, wide, cache);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other.fromCache);
    EXPECT_NE(other.mesh->Data(), first.mesh->Data());

    // A damaged file is reported, rebuilt and replaced.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Opened for reading and writing, so that one byte is overwritten in place and the rest of
        // the file is kept.
        std::fstream f(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(200);
        f.put('\x5a');
        ++files;
    }
    // One file for each of the two settings; the build served from the cache added none.
    EXPECT_EQ(files, 2);
    NavBuildResult damaged = NavMesh::Build(g, {}, cache);
    ASSERT_TRUE(damaged) << damaged.error;
    EXPECT_FALSE(damaged.fromCache);
    // Damage comes back as a warning beside a good mesh and does not fail the build.
    EXPECT_NE(damaged.cacheWarning.find("damaged"), std::string::npos) << damaged.cacheWarning;
    EXPECT_EQ(damaged.mesh->Data(), first.mesh->Data());
    // Loading from the cache again shows the rebuilt mesh took the damaged file's place.
    EXPECT_TRUE(NavMesh::Build(g, {}, cache).fromCache);

    EXPECT_FALSE(NavMesh::FromData({1, 2, 3}));
    std::filesystem::remove_all(dir);
}

TEST(NavMeshBuildTest, BadInputGivesClearError) {
    // These helpers start from a valid input and change one thing, so the error can come from that
    // change alone.
    auto withGeometry = [](std::function<void(NavGeometry&)> edit) {
        NavGeometry g = WallLevel();
        edit(g);
        return g;
    };
    auto withSettings = [](std::function<void(NavBuildSettings&)> edit) {
        NavBuildSettings s;
        edit(s);
        return s;
    };
    NavGeometry walls;  // two upright walls at a corner, nothing to stand on
    walls.vertices = {{0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {0, 3, 0}, {0, 0, 5}, {0, 3, 5}};
    walls.indices = {0, 1, 2, 0, 2, 3, 0, 3, 5, 0, 5, 4};
    NavGeometry zeroArea;
    // All four points lie on the line x = z, so both triangles are flat, hence "all 2 triangles"
    // in the message.
    zeroArea.vertices = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}};
    zeroArea.indices = {0, 1, 2, 1, 2, 3};
    // Unlike the case above, this triangle has a real area of 2.5 m²; it is upright and has no
    // width seen from above.
    NavGeometry sliver;  // a line of zero width on z
    sliver.vertices = {{0, 0, 0}, {5, 0, 0}, {5, 1, 0}};
    sliver.indices = {0, 1, 2};
    NavGeometry tiny;  // narrower than the agent
    // Less than twice the 0.5 m radius, so nothing is left once the edges are drawn in by it.
    tiny.AddPlane(Vec3(0), Vec2(0.6f, 0.6f));

    // One row per kind of bad input, with a part of the message it must give. In "index out of
    // range", entry 4 belongs to triangle 4 / 3 = 1, counting from 0, which is why the text says
    // triangle 1.
    struct Case {
        const char* name;
        NavGeometry geometry;
        NavBuildSettings settings;
        const char* expected;
    } cases[] = {
        {"empty", NavGeometry{}, {}, "no triangles"},
        {"partial triangle", withGeometry([](NavGeometry& g) { g.indices.push_back(0); }), {}, "not a whole number"},
        {"index out of range", withGeometry([](NavGeometry& g) { g.indices[4] = 99; }), {}, "triangle 1 uses vertex 99"},
        {"not a number", withGeometry([](NavGeometry& g) { g.vertices[2].y = NAN; }), {}, "vertex 2 is not a finite"},
        {"zero area", zeroArea, {}, "all 2 triangles have zero area"},
        {"narrower than a cell", sliver, {}, "narrower than one cell"},
        {"nothing walkable", walls, {}, "no surface flatter"},
        {"too small for the agent", tiny, {}, "no walkable area"},
        {"cell size", WallLevel(), withSettings([](NavBuildSettings& s) { s.cellSize = 0; }), "cellSize must be > 0"},
        {"slope", WallLevel(), withSettings([](NavBuildSettings& s) { s.agentMaxSlope = 95; }), "agentMaxSlope"},
        {"grid too large", WallLevel(), withSettings([](NavBuildSettings& s) { s.cellSize = 0.001f; }), "raise cellSize"},
    };
    for (const Case& c : cases) {
        // Bad input comes back as an error in the result, so one broken level does not end the
        // run.
        NavBuildResult r = NavMesh::Build(c.geometry, c.settings);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.name << ": " << r.error;
    }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Two groups cross an open floor head-on past a line of agents standing still. Small crowds
// avoid at full quality, large ones at a coarser one and the standing agents plan nothing; at
// every size the walkers must all arrive and nobody may be walked through.
TEST(NavCrowdTest, CrowdsOfEverySizeCrossPastStandingAgentsWithoutWalkingThroughThem) {
    NavGeometry g;
    g.AddPlane(Vec3(0), Vec2(60, 60));
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    for (int walkers : {8, 80}) {
        SCOPED_TRACE(walkers);
        // Room for the larger round, 80 walkers and 8 standing agents.
        NavCrowd crowd(mesh, NavCrowdSettings{.maxAgents = 128});
        NavAgentParams p;
        p.radius = 0.4f;
        std::vector<NavAgentId> moving, standing;
        // They stand at x = -8.75 to 8.75, 2.5 m apart, which leaves 1.7 m between neighbours of
        // radius 0.4.
        for (int i = 0; i < 8; ++i) standing.push_back(crowd.AddAgent(Vec3(-8.75f + 2.5f * i, 0, 0), p));
        for (int i = 0; i < walkers; ++i) {
            const float side = i % 2 ? 1.0f : -1.0f;
            // Walkers come in pairs, one from each side, in columns spread over 40 m and shifted
            // half a metre to their own side. With 8 walkers the columns are 10 m apart and the
            // first two start at -20.5 and -19.5. With 80 they are 1 m apart, so the second walker
            // of one column shares its lane with the first of the next and meets it head-on.
            const float x = -20 + 40.0f * static_cast<float>(i / 2) / static_cast<float>(walkers / 2) + side * 0.5f;
            NavAgentId id = crowd.AddAgent(Vec3(x, 0, 12 * side), p);
            ASSERT_TRUE(crowd.Contains(id));
            ASSERT_TRUE(crowd.SetDestination(id, Vec3(x, 0, -12 * side)));
            moving.push_back(id);
        }
        std::vector<NavAgentId> all = standing;
        all.insert(all.end(), moving.begin(), moving.end());
        float closest = 100;
        auto allArrived = [&] {
            for (NavAgentId id : moving)
                if (!Arrived(crowd, id)) return false;
            return true;
        };
        auto measure = [&] {
            // Compares each pair on the ground plane after each step, since agents could pass
            // through one another and be well apart again at the end.
            for (std::size_t i = 0; i < all.size(); ++i)
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    Vec3 d = crowd.Position(all[i]) - crowd.Position(all[j]);
                    closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
                }
        };
        EXPECT_GT(RunUntil(crowd, allArrived, 60, measure), 0) << "every walker arrives";
        EXPECT_GT(closest, 0.4f) << "two agents of radius 0.4 came closer than half their spacing";
        // Agents at rest hold their places (walkers steer and push themselves off them), and
        // one given somewhere to go wakes and gets there.
        for (int i = 0; i < 8; ++i) {
            const Vec3 at = crowd.Position(standing[static_cast<std::size_t>(i)]);
            // Within 1 cm of where it was placed, after the whole crowd has gone by.
            EXPECT_LT(glm::length(Vec2(at.x - (-8.75f + 2.5f * static_cast<float>(i)), at.z)), 0.01f) << i;
        }
        // The agent has been at rest throughout, so this shows that resting agents still take
        // orders.
        ASSERT_TRUE(crowd.SetDestination(standing[0], Vec3(-8.75f, 0, 6)));
        EXPECT_GT(RunUntil(crowd, [&] { return Arrived(crowd, standing[0]); }, 10), 0);
    }
}

// Three staggered walls across a 30 x 30 floor: the way from one side to the other turns round
// an end of each. Agents keep the corners they steer to between updates, so this checks that
// they still turn each one at walking pace, meet head-on in the gaps without passing through one
// another, and take a new destination given halfway at once.
TEST(NavCrowdTest, ZigzagIsWalkedAtPathPaceBothWaysAndANewDestinationIsTakenAtOnce) {
    NavGeometry g;
    g.AddPlane(Vec3(0), Vec2(30, 30));
    const Vec3 walls[] = {{-5, 1, -5}, {5, 1, 0}, {-5, 1, 5}};  // each 20 m long, from a side
    // Half extents again: the walls span x -15 to 5, -5 to 15 and -15 to 5, which leaves the gaps
    // on the right, the left and the right.
    for (const Vec3& c : walls) g.AddBox(c, Vec3(10, 1, 0.5f));
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    // Strict comparisons, so a point exactly on a face does not count as inside.
    auto inWall = [&](const Vec3& p) {
        for (const Vec3& c : walls)
            if (std::abs(p.x - c.x) < 10 && std::abs(p.z - c.z) < 0.5f) return true;
        return false;
    };
    const Vec3 south(0, 0, -10), north(0, 0, 10);
    const float length = mesh->FindPath(south, north).length;
    // The straight line is 20 m; above 35 shows the route does swing round the walls.
    ASSERT_GT(length, 35.0f);

    // One pair has the corridors nearly to itself, and three pairs make a crowd in the gaps.
    for (int pairs : {1, 3}) {
        SCOPED_TRACE(pairs);
        NavCrowd crowd(mesh);
        NavAgentParams p;
        p.radius = 0.4f;
        std::vector<NavAgentId> agents;
        for (int i = 0; i < 2 * pairs; ++i) {
            const bool up = i % 2 == 0;
            // Columns at -1.2, 0 and 1.2, with one agent at each end. A single pair uses x = -1.2,
            // which is why the return trip below uses that value.
            const float x = static_cast<float>(i / 2) * 1.2f - 1.2f;
            NavAgentId id = crowd.AddAgent(Vec3(x, 0, up ? -10 : 10), p);
            ASSERT_TRUE(crowd.Contains(id));
            ASSERT_TRUE(crowd.SetDestination(id, Vec3(x, 0, up ? 10 : -10)));
            agents.push_back(id);
        }
        bool entered = false;
        float closest = 100;
        auto allArrived = [&] {
            for (NavAgentId id : agents)
                if (!Arrived(crowd, id)) return false;
            return true;
        };
        const float took = RunUntil(crowd, allArrived, 60, [&] {
            for (std::size_t i = 0; i < agents.size(); ++i) {
                if (inWall(crowd.Position(agents[i]))) entered = true;
                for (std::size_t j = i + 1; j < agents.size(); ++j) {
                    const Vec3 d = crowd.Position(agents[i]) - crowd.Position(agents[j]);
                    // Kept over the whole run and not reset, so the closest moment in any gap is
                    // what gets tested.
                    closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
                }
            }
        });
        ASSERT_GT(took, 0) << "every agent arrives";
        EXPECT_FALSE(entered);
        EXPECT_GT(closest, 0.4f);
        // At 3.5 m/s along the path, with starting, braking and, in a crowd, giving way; no
        // faster than that (an agent that lost its corridor would seem to have arrived).
        EXPECT_GT(took, length / 3.5f);
        // The first factor allows for corners and giving way, the 1.5 s for starting and braking.
        // For a 35 m route at 3.5 m/s, 10 s is the floor, and the limits are 12.5 s for one pair
        // and 18.5 s for three.
        EXPECT_LT(took, length / 3.5f * (pairs == 1 ? 1.1f : 1.7f) + 1.5f);

        // Sent back when halfway, the first agent turns round at once.
        const NavAgentId a = agents[0];
        // The agent has just arrived at the north end, so this starts it back south.
        ASSERT_TRUE(crowd.SetDestination(a, Vec3(-1.2f, 0, -10)));
        // The time half the route takes at full speed. The agent is then still on its way, and the
        // next request replaces a path in use.
        RunUntil(crowd, [] { return false; }, length / 2 / 3.5f);
        const Vec3 halfway = crowd.Position(a);
        ASSERT_TRUE(crowd.SetDestination(a, Vec3(-1.2f, 0, 10)));
        // Measured from where the agent really is, so the time limits fit the way it has left.
        const float back = mesh->FindPath(halfway, Vec3(-1.2f, 0, 10)).length;
        const float took2 = RunUntil(crowd, [&] { return Arrived(crowd, a); }, 30);
        ASSERT_GT(took2, 0);
        EXPECT_GT(took2, back / 3.5f);
        // An agent that went on to the old destination first, or waited before turning, would run
        // over this limit.
        EXPECT_LT(took2, back / 3.5f * 1.1f + 1.5f);
    }
}

}  // namespace
}  // namespace engine
