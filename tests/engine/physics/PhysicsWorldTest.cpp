/*
 * Builds small scenes in a PhysicsWorld and checks what its public calls report about them. Most
 * tests follow one path: Def fills a ColliderDef, CreateCollider returns a handle, AttachBody may
 * turn the collider into a moving body, Step advances time, and then events, poses, velocities or
 * queries are compared with values worked out by hand. Tables of cases run through one loop, with
 * SCOPED_TRACE naming the failing row. Events are read right after each Step, because the list
 * describes that step alone. Ray, overlap and closest-point queries need no Step at all. Fixtures
 * own a world of their own, so no state passes between tests.
 */
#include "engine/physics/PhysicsWorld.h"

#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The step counts below convert through this value: 240 steps are 4 simulated seconds, 90 are 1.5.
// Expected speeds that depend on the step, such as a force applied for one step, are also derived
// from it.
constexpr float kDt = 1.0f / 60.0f;

// Rotation is left at the ColliderDef default, so a test that needs a turned collider sets
// def.pose.rotation afterwards. The shape is taken by value and moved, which spares a second copy
// of a convex mesh's points.
ColliderDef Def(ShapeDef shape, Vec3 position, int layer = 0, bool trigger = false) {
    ColliderDef d;
    d.shape = std::move(shape);
    d.pose.position = position;
    d.layer = layer;
    d.isTrigger = trigger;
    return d;
}

// Corners of a cube with half extent h, centred on the origin. The three low bits of i pick the
// signs of x, y and z, so i = 5 (binary 101) gives (h, -h, h).
std::vector<Vec3> CubePoints(float h) {
    std::vector<Vec3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    return p;
}

// The tolerance applies to each axis separately, not to the distance between the points, and a
// failure names the axis that is off.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The smallest scene that shows the area working: a ball dropped on the floor comes to rest
// on it and reports one contact.
TEST(PhysicsHelloWorld, BallDroppedOnFloorRestsOnItAndReportsOneContactBegin) {
    PhysicsWorld world;
    // A half height of 0.5 centred at y = -0.5 puts the floor's top at y = 0, so a resting ball
    // has its centre at its own radius. Other floors in these tests use the same placement.
    ColliderHandle floor = world.CreateCollider(Def(ShapeDef::Box({10, 0.5f, 10}), {0, -0.5f, 0}));
    ColliderHandle ball = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 3, 0}));
    ASSERT_TRUE(world.AttachBody(ball, RigidbodyDef{}));

    int begins = 0;
    for (int i = 0; i < 240; ++i) {
        world.Step(kDt);
        for (const PhysicsEvent& e : world.Events()) {
            if (e.kind != PhysicsEventKind::ContactBegin) continue;
            ++begins;
            EXPECT_EQ(e.a, floor);  // created first
            EXPECT_EQ(e.b, ball);
            ExpectNear(e.normal, {0, -1, 0}, 0.05f);  // on the ball, towards the floor
        }
    }
    // The count covers all 240 steps, so a ball that bounced off and touched again, or a contact
    // reported anew on each step, would fail here.
    EXPECT_EQ(begins, 1);
    EXPECT_NEAR(world.GetPose(ball)->position.y, 0.5f, 0.05f);
    EXPECT_NEAR(glm::length(world.GetVelocity(ball)), 0.0f, 0.05f);
}

// --- Raycasts --------------------------------------------------------------------------------

struct RayCase {
    const char* name;
    ShapeDef shape;
    Quat rotation;
    Vec3 origin;
    Vec3 direction;
    float distance;  // < 0: expected miss
    // Not compared for rows that expect a miss, nor for the edge-on row.
    Vec3 normal;
};

TEST(PhysicsRaycast, HitsEachColliderKindAtItsSurface) {
    const Quat yaw45 = glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0));
    const Quat tiltZ90 = glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));
    const float s2 = std::sqrt(0.5f);
    // Distances are the origin's distance minus the shape's reach along the ray. Capsule height
    // includes both caps: Capsule(0.5, 2) ends at y = 1, so a ray from y = 10 travels 9. The
    // corner miss passes at y 0.95, z 0.45; the cap's centre is at y 0.5, so the ray stays about
    // 0.64 from it, beyond the radius of 0.5. The convex mesh is hit early by its margin.
    const std::vector<RayCase> cases = {
        {"box face", ShapeDef::Box({1, 2, 3}), Quat(1, 0, 0, 0), {-10, 0, 0}, {1, 0, 0}, 9, {-1, 0, 0}},
        {"box from above", ShapeDef::Box({1, 2, 3}), Quat(1, 0, 0, 0), {0, 10, 0}, {0, -1, 0}, 8, {0, 1, 0}},
        {"box edge-on after yaw", ShapeDef::Box({1, 1, 1}), yaw45, {-10, 0, 0}, {1, 0, 0},
         10 - std::sqrt(2.0f), {-s2, 0, 0}},
        {"box passed beside", ShapeDef::Box({1, 1, 1}), Quat(1, 0, 0, 0), {-10, 1.1f, 0}, {1, 0, 0}, -1, {}},
        {"sphere", ShapeDef::Sphere(2), Quat(1, 0, 0, 0), {0, 0, -10}, {0, 0, 1}, 8, {0, 0, -1}},
        {"sphere grazed outside", ShapeDef::Sphere(2), Quat(1, 0, 0, 0), {0, 2.05f, -10}, {0, 0, 1}, -1, {}},
        {"capsule side", ShapeDef::Capsule(0.5f, 2), Quat(1, 0, 0, 0), {-10, 0.3f, 0}, {1, 0, 0}, 9.5f, {-1, 0, 0}},
        {"capsule cap", ShapeDef::Capsule(0.5f, 2), Quat(1, 0, 0, 0), {0, 10, 0}, {0, -1, 0}, 9, {0, 1, 0}},
        // The capsule's bounding box corner is empty: a ray through it misses.
        {"capsule corner miss", ShapeDef::Capsule(0.5f, 2), Quat(1, 0, 0, 0), {-10, 0.95f, 0.45f}, {1, 0, 0}, -1, {}},
        {"capsule lying along x", ShapeDef::Capsule(0.5f, 4), tiltZ90, {-10, 0, 0}, {1, 0, 0}, 8, {-1, 0, 0}},
        {"convex mesh", ShapeDef::ConvexMesh(CubePoints(1)), Quat(1, 0, 0, 0), {0, 0, 10}, {0, 0, -1},
         9 - kConvexMeshMargin, {0, 0, 1}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps the colliders of earlier rows out of the ray's way.
        PhysicsWorld world;
        ColliderDef def = Def(c.shape, {0, 0, 0});
        def.pose.rotation = c.rotation;
        ColliderHandle h = world.CreateCollider(def);
        auto hit = world.Raycast(c.origin, c.direction, 100);
        if (c.distance < 0) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, h);
        EXPECT_NEAR(hit->distance, c.distance, 0.02f);
        // The direction is normalised here because the distance is measured in world units,
        // whatever the direction's length.
        ExpectNear(hit->point, c.origin + glm::normalize(c.direction) * c.distance, 0.02f);
        // An edge-on ray meets two faces at once and either normal would be a fair answer, so that
        // row skips the check. Wrapping the literal in std::string compares text; comparing two
        // char pointers would compare addresses.
        if (c.name != std::string("box edge-on after yaw")) ExpectNear(hit->normal, c.normal, 0.02f);
    }
}

// Cover edges matter in a shooter: a shot that passes beside a crate must not hit the air
// next to it. Rays skimming the top of a box from all sides hit only on its surface.
TEST(PhysicsRaycast, GrazingRaysHitOnlyOnTheSurface) {
    PhysicsWorld world;
    const Vec3 half{0.5f, 1.0f, 0.5f};
    world.CreateCollider(Def(ShapeDef::Box(half), {0, 0, 0}));
    // A fixed seed gives the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    // Origins range to 0.7 while the box ends at 0.5, so some rays start beside the box and some
    // above it, at most 0.06 over the top face.
    std::uniform_real_distribution<float> across(-0.7f, 0.7f), above(0.0f, 0.06f), heading(-1, 1);
    int hits = 0, bad = 0;
    for (int i = 0; i < 500; ++i) {
        // Braced initialisers are evaluated left to right, so the random draws happen in a fixed
        // order. With parentheses the order would be up to the compiler.
        Vec3 origin{across(rng), half.y + above(rng), across(rng)};
        Vec3 direction{heading(rng), -0.12f, heading(rng)};
        auto hit = world.Raycast(origin, direction, 5);
        if (!hit) continue;
        ++hits;
        // Per axis, a positive value is how far the hit point sticks out past the face. A hit at x
        // = 0.52 gives 0.02, well above the limit of 0.001, and is counted as bad.
        Vec3 outside = glm::abs(hit->point) - half;
        if (std::max({outside.x, outside.y, outside.z}) > 1e-3f) ++bad;
    }
    // Without this check the test would pass trivially if the rays stopped hitting anything.
    EXPECT_GT(hits, 50);
    EXPECT_EQ(bad, 0) << "of " << hits << " hits";
}

TEST(PhysicsRaycast, MaxDistanceAndDegenerateDirections) {
    PhysicsWorld world;
    world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0, 0, 5}));
    // The box is centred at z = 5 with half extent 1, so its near face is at 4. The limits 3.9 and
    // 4.1 lie on either side of it.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 3.9f));
    EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 4.1f));
    // Direction length does not scale the distance.
    auto hit = world.Raycast({0, 0, 0}, {0, 0, 25}, 10);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.0f, 0.01f);
    // A zero direction, a zero maximum distance and a NaN component each give an empty result
    // rather than a hit or a NaN distance.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, 10));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 0));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, NAN}, 10));
}

// A fence of colliders along +x: near box (layer 1), trigger (layer 2), far sphere (layer 3).
struct Fence : ::testing::Test {
    // Members are initialised in declaration order, so world has to stay above the handles it
    // creates. Seen from the origin, the near surfaces lie at x = 1.5, 3.5 and 5.5, which are the
    // distances the tests expect.
    PhysicsWorld world;
    ColliderHandle nearBox = world.CreateCollider(Def(ShapeDef::Box({0.5f, 1, 1}), {2, 0, 0}, 1));
    ColliderHandle trigger = world.CreateCollider(Def(ShapeDef::Box({0.5f, 1, 1}), {4, 0, 0}, 2, true));
    ColliderHandle farSphere = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {6, 0, 0}, 3));
};

// Bit n of the mask admits layer n. Clearing bit 1 removes the near box, so the trigger at 3.5 is
// next; with triggers switched off as well, the ray goes on to the sphere at 5.5.
TEST_F(Fence, LayerMaskAndTriggerFlagChooseTheNearestEligibleHit) {
    struct Case {
        std::uint32_t mask;
        bool hitTriggers;
        ColliderHandle expected;
        float distance;
    };
    const std::vector<Case> cases = {
        {kAllLayers, true, nearBox, 1.5f},
        {~(1u << 1), true, trigger, 3.5f},
        {~(1u << 1), false, farSphere, 5.5f},
        {1u << 3, true, farSphere, 5.5f},
        {1u << 2, true, trigger, 3.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto hit = world.Raycast({0, 0, 0}, {1, 0, 0}, 50, c.mask, c.hitTriggers);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 0.01f);
    }
    // The trigger is the one collider on layer 2, so refusing triggers leaves nothing to hit. On
    // layer 7 there is no collider at all.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, 50, 1u << 2, false));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, 50, 1u << 7));
}

TEST_F(Fence, RaycastAllListsEveryHitNearestFirst) {
    auto hits = world.RaycastAll({0, 0, 0}, {1, 0, 0}, 50);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider, nearBox);
    EXPECT_EQ(hits[1].collider, trigger);
    EXPECT_EQ(hits[2].collider, farSphere);
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_LT(hits[1].distance, hits[2].distance);

    // Refusing triggers leaves the box and the sphere. The next line keeps the triggers but stops
    // at 4.0, which reaches the surfaces at 1.5 and 3.5 and not the one at 5.5.
    EXPECT_EQ(world.RaycastAll({0, 0, 0}, {1, 0, 0}, 50, kAllLayers, false).size(), 2u);
    EXPECT_EQ(world.RaycastAll({0, 0, 0}, {1, 0, 0}, 4.0f).size(), 2u);
}

// The origin is the centre of the near box. Neither the box's entry nor its exit side may be
// reported, so something like a weapon ray can start inside its owner's collider.
TEST_F(Fence, RayStartingInsideAColliderIgnoresIt) {
    auto hit = world.Raycast({2, 0, 0}, {1, 0, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, trigger);
    for (const RaycastHit& h : world.RaycastAll({2, 0, 0}, {1, 0, 0}, 50)) EXPECT_NE(h.collider, nearBox);
}

// --- Overlaps --------------------------------------------------------------------------------

TEST(PhysicsOverlapSphere, TouchesEachColliderKindOnlyWhenReallyOverlapping) {
    struct Case {
        const char* name;
        ShapeDef shape;
        Vec3 center;
        float radius;
        bool hit;
    };
    // A row hits when the gap from probe centre to surface is below the probe radius. Corner at
    // 1.5: 0.5 times √3 is about 0.87, under 1. Capsule(0.5, 3) ends at y = 1.5, so probes at 1.9
    // and 2.05 leave gaps of 0.4 and 0.55 against a radius of 0.5. The probe inside the sphere of
    // radius 3 shows that shapes are solid, not shells.
    const std::vector<Case> cases = {
        {"box face inside reach", ShapeDef::Box({1, 1, 1}), {1.9f, 0, 0}, 1.0f, true},
        {"box face out of reach", ShapeDef::Box({1, 1, 1}), {2.1f, 0, 0}, 1.0f, false},
        // Near a corner the box's bounds are not the box: distance to the corner is √3·0.6.
        {"box corner out of reach", ShapeDef::Box({1, 1, 1}), {1.6f, 1.6f, 1.6f}, 1.0f, false},
        {"box corner inside reach", ShapeDef::Box({1, 1, 1}), {1.5f, 1.5f, 1.5f}, 1.0f, true},
        {"sphere inside reach", ShapeDef::Sphere(1), {0, 1.95f, 0}, 1.0f, true},
        {"sphere out of reach", ShapeDef::Sphere(1), {0, 2.05f, 0}, 1.0f, false},
        {"probe within the collider", ShapeDef::Sphere(3), {0.5f, 0, 0}, 0.1f, true},
        {"capsule cap", ShapeDef::Capsule(0.5f, 3), {0, 1.9f, 0}, 0.5f, true},
        {"capsule above cap", ShapeDef::Capsule(0.5f, 3), {0, 2.05f, 0}, 0.5f, false},
        {"capsule bounds corner", ShapeDef::Capsule(0.5f, 3), {0.45f, 1.45f, 0.45f}, 0.1f, false},
        {"convex mesh face", ShapeDef::ConvexMesh(CubePoints(1)), {0, 0, 1.95f}, 1.0f, true},
        {"convex mesh away", ShapeDef::ConvexMesh(CubePoints(1)), {0, 0, 2.1f}, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        ColliderHandle h = world.CreateCollider(Def(c.shape, {0, 0, 0}));
        auto found = world.OverlapSphere(c.center, c.radius);
        if (c.hit) {
            EXPECT_THAT(found, ElementsAre(h));
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
}

TEST(PhysicsOverlapSphere, ReturnsCreationOrderAndHonoursMaskAndTriggers) {
    PhysicsWorld world;
    // Created far-to-near in x and in mixed slots, so no other order would coincide.
    ColliderHandle a = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {1.0f, 0, 0}, 4));
    // Destroying this one frees a slot between a and b, which c then takes. Listing by slot would
    // give a, c, b; creation order gives a, b, c.
    ColliderHandle gone = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {50, 0, 0}));
    ColliderHandle b = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {-1.0f, 0, 0}, 5, true));
    world.DestroyCollider(gone);
    ColliderHandle c = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 0, 0.5f}, 6));  // reuses a slot
    ColliderHandle d = world.CreateCollider(Def(ShapeDef::Box({0.5f, 0.5f, 0.5f}), {0, -1.0f, 0}, 4));

    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 1.0f), ElementsAre(a, b, c, d));
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 1.0f, kAllLayers, false), ElementsAre(a, c, d));
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 1.0f, 1u << 4), ElementsAre(a, d));
    EXPECT_THAT(world.OverlapSphere({0, 0, 0}, 1.0f, (1u << 5) | (1u << 6)), ElementsAre(b, c));
    // A negative radius yields an empty result even though colliders lie around the centre.
    EXPECT_TRUE(world.OverlapSphere({0, 0, 0}, -1.0f).empty());
}

// No Step is run here: a query made right after SetPose must find the collider at its new place
// and no longer at the old one. Stale query bounds would fail one of these checks.
TEST(PhysicsOverlapSphere, SeesPosesSetSinceTheLastStep) {
    PhysicsWorld world;
    ColliderHandle box = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0, 0, 0}));
    ASSERT_TRUE(world.SetPose(box, {{20, 0, 0}, Quat(1, 0, 0, 0)}));
    EXPECT_TRUE(world.OverlapSphere({0, 0, 0}, 0.5f).empty());
    EXPECT_THAT(world.OverlapSphere({20, 0, 0}, 0.5f), ElementsAre(box));
    EXPECT_EQ(world.Raycast({20, 10, 0}, {0, -1, 0}, 20)->collider, box);
}

// --- Triggers and contacts -------------------------------------------------------------------

std::string Describe(const PhysicsWorld& world, const PhysicsEvent& e,
                     const std::vector<std::pair<ColliderHandle, std::string>>& names) {
    // Linear lookup over the few handles a test knows; an unknown one prints as "?". The fallback
    // is built as a std::string because both returns of the lambda must deduce the same type.
    auto name = [&](ColliderHandle h) {
        for (auto& [handle, n] : names)
            if (handle == h) return n;
        return std::string("?");
    };
    // Indexed by the numeric value of PhysicsEventKind, so the order here must follow that enum. A
    // new or reordered kind needs a matching change, or the log would carry wrong words or read
    // past the array.
    const char* kinds[] = {"enter", "exit", "begin", "end"};
    return std::string(kinds[static_cast<int>(e.kind)]) + " " + name(e.a) + "/" + name(e.b);
}

TEST(PhysicsTriggers, KinematicBodySweptThroughTwoTriggersEntersAndExitsInOrder) {
    PhysicsWorld world;
    ColliderHandle zoneA = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {2, 0, 0}, 0, true));
    ColliderHandle zoneB = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {3.5f, 0, 0}, 0, true));
    ColliderHandle mover = world.CreateCollider(Def(ShapeDef::Sphere(0.25f), {-2, 0, 0}));
    RigidbodyDef kinematic;
    kinematic.isKinematic = true;
    ASSERT_TRUE(world.AttachBody(mover, kinematic));
    const std::vector<std::pair<ColliderHandle, std::string>> names = {
        {zoneA, "A"}, {zoneB, "B"}, {mover, "mover"}};

    std::vector<std::string> log;
    for (int i = 0; i <= 80; ++i) {
        // The pose is set before Step so that the step sees the move. The mover is at -2 + 0.1·i:
        // step 27 puts it at 0.7, just short of A, and step 28 at 0.8, inside. Step 53 gives 3.3,
        // just past 3.25. The "x=" in the log is this step index, not the coordinate.
        world.SetPose(mover, {{-2.0f + 0.1f * static_cast<float>(i), 0, 0}, Quat(1, 0, 0, 0)});
        world.Step(kDt);
        for (const PhysicsEvent& e : world.Events())
            log.push_back("x=" + std::to_string(i) + " " + Describe(world, e, names));
    }
    // Sphere of 0.25 touches A on [0.75, 3.25] and B on [2.25, 4.75].
    EXPECT_THAT(log, ElementsAre("x=28 enter A/mover", "x=43 enter B/mover", "x=53 exit A/mover",
                                 "x=68 exit B/mover"));
    EXPECT_TRUE(world.TouchingTriggers().empty());
}

TEST(PhysicsTriggers, SameStepEventsComeInPairOrderAndTriggerIsFirst) {
    PhysicsWorld world;
    // The body is created first, so a trigger-first order is the facility's doing.
    ColliderHandle body = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 10, 0}));
    ColliderHandle t2 = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0, 0, 0}, 0, true));
    ColliderHandle t1 = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0.5f, 0, 0}, 0, true));
    RigidbodyDef kinematic;
    kinematic.isKinematic = true;
    world.AttachBody(body, kinematic);
    // At x = 0.2 the sphere overlaps both triggers, which span -1 to 1 and -0.5 to 1.5, so both
    // enters fall into the same step.
    world.SetPose(body, {{0.2f, 0, 0}, Quat(1, 0, 0, 0)});
    world.Step(kDt);
    ASSERT_EQ(world.Events().size(), 2u);
    // t2 was created before t1, and events of one step follow the creation order of the triggers.
    // The exits below must come in the same order.
    EXPECT_EQ(world.Events()[0].a, t2);
    EXPECT_EQ(world.Events()[0].b, body);
    EXPECT_EQ(world.Events()[1].a, t1);
    EXPECT_EQ(world.Events()[1].kind, PhysicsEventKind::TriggerEnter);

    world.SetPose(body, {{0, 10, 0}, Quat(1, 0, 0, 0)});
    world.Step(kDt);
    ASSERT_EQ(world.Events().size(), 2u);
    EXPECT_EQ(world.Events()[0].kind, PhysicsEventKind::TriggerExit);
    EXPECT_EQ(world.Events()[0].a, t2);
    EXPECT_EQ(world.Events()[1].a, t1);
}

TEST(PhysicsTriggers, DynamicBodyFallsThroughTriggerAndLandsOnFloor) {
    PhysicsWorld world;
    ColliderHandle floor = world.CreateCollider(Def(ShapeDef::Box({5, 0.5f, 5}), {0, -0.5f, 0}));
    ColliderHandle zone = world.CreateCollider(Def(ShapeDef::Box({2, 0.5f, 2}), {0, 3, 0}, 0, true));
    ColliderHandle ball = world.CreateCollider(Def(ShapeDef::Sphere(0.25f), {0, 6, 0}));
    world.AttachBody(ball, RigidbodyDef{});
    std::vector<PhysicsEventKind> kinds;
    for (int i = 0; i < 180; ++i) {
        world.Step(kDt);
        for (const PhysicsEvent& e : world.Events()) {
            kinds.push_back(e.kind);
            // Expects the floor for a contact begin and the zone for any other kind. A stray
            // contact end would name the floor and fail here too.
            EXPECT_EQ(e.a, e.kind == PhysicsEventKind::ContactBegin ? floor : zone);
        }
    }
    // An exact list, so a second enter, a bounce or a contact with the zone itself would show up
    // as an extra entry.
    EXPECT_THAT(kinds, ElementsAre(PhysicsEventKind::TriggerEnter, PhysicsEventKind::TriggerExit,
                                   PhysicsEventKind::ContactBegin));
    EXPECT_NEAR(world.GetPose(ball)->position.y, 0.25f, 0.05f);
}

// The boxes do overlap after the move, but neither has a body attached. A trigger pair needs a
// body on at least one side to be reported, as the kinematic mover above provides.
TEST(PhysicsTriggers, StaticColliderMovedIntoStaticTriggerReportsNothing) {
    PhysicsWorld world;
    world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0, 0, 0}, 0, true));
    ColliderHandle wall = world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {10, 0, 0}));
    world.SetPose(wall, {{0.5f, 0, 0}, Quat(1, 0, 0, 0)});
    world.Step(kDt);
    EXPECT_TRUE(world.Events().empty());
}

TEST(PhysicsLayers, MatrixStopsContactsAndTriggersButNotQueries) {
    PhysicsWorld world;
    world.CreateCollider(Def(ShapeDef::Box({5, 0.5f, 5}), {0, -0.5f, 0}, 3));
    world.CreateCollider(Def(ShapeDef::Box({2, 0.5f, 2}), {0, 2, 0}, 4, true));
    ColliderHandle ball = world.CreateCollider(Def(ShapeDef::Sphere(0.25f), {0, 4, 0}, 8));
    world.AttachBody(ball, RigidbodyDef{});
    world.SetLayerCollision(8, 3, false);
    world.SetLayerCollision(4, 8, false);
    // Set as (8, 3) and read as (3, 8): the matrix is symmetric, so the order of the two layers
    // does not matter.
    EXPECT_FALSE(world.GetLayerCollision(3, 8));
    EXPECT_TRUE(world.GetLayerCollision(3, 4));
    EXPECT_EQ(world.GetLayerCollisionMask(8), kAllLayers & ~(1u << 3) & ~(1u << 4));

    for (int i = 0; i < 90; ++i) {
        world.Step(kDt);
        EXPECT_TRUE(world.Events().empty());
    }
    EXPECT_LT(world.GetPose(ball)->position.y, -1.0f);  // fell through the floor
    // The floor the ball fell through is still found by a ray. The layer matrix governs the
    // simulation, while queries obey only their own mask argument.
    EXPECT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}, 20, 1u << 3).has_value());
}

TEST(PhysicsLayers, MatrixChangedWhileTouchingEndsTheContact) {
    PhysicsWorld world;
    ColliderHandle floor = world.CreateCollider(Def(ShapeDef::Box({5, 0.5f, 5}), {0, -0.5f, 0}, 1));
    // The crate's underside starts exactly at the floor's top, y = 0, so contact begins without a
    // fall.
    ColliderHandle crate = world.CreateCollider(Def(ShapeDef::Box({0.5f, 0.5f, 0.5f}), {0, 0.5f, 0}, 2));
    world.AttachBody(crate, RigidbodyDef{});
    std::vector<PhysicsEvent> begins;
    for (int i = 0; i < 30; ++i) {
        world.Step(kDt);
        begins.insert(begins.end(), world.Events().begin(), world.Events().end());
    }
    // The loop gathers events of all kinds, so exactly one entry means the contact began and was
    // neither ended nor repeated. It also guards the begins[0] reads below.
    ASSERT_EQ(begins.size(), 1u);
    // The change produces its event in the next Step, not in this call.
    world.SetLayerCollision(1, 2, false);
    world.Step(kDt);
    ASSERT_EQ(world.Events().size(), 1u);
    EXPECT_EQ(world.Events()[0].kind, PhysicsEventKind::ContactEnd);
    EXPECT_EQ(world.Events()[0].a, floor);
    // The end repeats what the pair began with.
    EXPECT_EQ(world.Events()[0].point, begins[0].point);
    EXPECT_EQ(world.Events()[0].normal, begins[0].normal);
    EXPECT_EQ(world.Events()[0].relativeVelocity, begins[0].relativeVelocity);
    for (int i = 0; i < 30; ++i) world.Step(kDt);
    EXPECT_LT(world.GetPose(crate)->position.y, 0.0f);
}

// --- Bodies ----------------------------------------------------------------------------------

struct FloatingBall : ::testing::Test {
    PhysicsWorld world;
    ColliderHandle ball = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 0, 0}));
    // Mass 2 makes the force modes that divide by mass differ from those that do not. Gravity and
    // angular drag are off, so velocities come from what a test applies. A failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        RigidbodyDef def;
        def.mass = 2.0f;
        def.useGravity = false;
        def.angularDrag = 0.0f;
        ASSERT_TRUE(world.AttachBody(ball, def));
    }
};

TEST_F(FloatingBall, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float expectedSpeed;  // after one step of kDt with a push of 6 along x, mass 2
    };
    // With mass 2 and a push of 6, the four speeds are 0.05, 0.1, 3 and 6. They all differ, so
    // mixing up two modes cannot go unnoticed.
    const std::vector<Case> cases = {
        {ForceMode::Force, 6.0f / 2.0f * kDt},
        {ForceMode::Acceleration, 6.0f * kDt},
        {ForceMode::Impulse, 6.0f / 2.0f},
        {ForceMode::VelocityChange, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // All rows share one ball, so the speed left by the previous mode has to be cleared first.
        world.SetVelocity(ball, {0, 0, 0});
        ASSERT_TRUE(world.AddForce(ball, {6, 0, 0}, c.mode));
        world.Step(kDt);
        EXPECT_NEAR(world.GetVelocity(ball).x, c.expectedSpeed, 1e-4f);
        world.Step(kDt);  // forces last one step only
        EXPECT_NEAR(world.GetVelocity(ball).x, c.expectedSpeed, 1e-4f);
    }
}

TEST_F(FloatingBall, GravityFlagFrozenRotationAndAngularImpulse) {
    for (int i = 0; i < 30; ++i) world.Step(kDt);
    EXPECT_NEAR(world.GetPose(ball)->position.y, 0.0f, 1e-5f);  // useGravity false

    // The turning impulse is offset × impulse = (0.5, 0, 0) × (0, 0, 1) = (0, -0.5, 0). The spin
    // is therefore negative about y, hence the abs below, while the linear speed is 1 / 2 = 0.5.
    world.AddImpulseAtPosition(ball, {0, 0, 1}, {0.5f, 0, 0});  // off-centre: spins about y
    world.Step(kDt);
    EXPECT_GT(std::abs(world.GetAngularVelocity(ball).y), 0.1f);
    EXPECT_NEAR(world.GetVelocity(ball).z, 0.5f, 1e-4f);

    // Clears the spin from the first push, so the final check measures whether the frozen axes let
    // new spin in through either call.
    world.SetAngularVelocity(ball, {0, 0, 0});
    world.SetFreezeRotation(ball, {true, true, true});
    world.AddImpulseAtPosition(ball, {0, 0, 1}, {0.5f, 0, 0});
    world.AddAngularImpulse(ball, {0, 3, 0});
    world.Step(kDt);
    EXPECT_NEAR(glm::length(world.GetAngularVelocity(ball)), 0.0f, 1e-6f);

    world.SetFreezeRotation(ball, {false, false, false});
    world.AddAngularImpulse(ball, {0, 3, 0});
    world.Step(kDt);
    EXPECT_GT(world.GetAngularVelocity(ball).y, 0.1f);
}

TEST_F(FloatingBall, KinematicBodyIgnoresForcesAndFollowsPoses) {
    ASSERT_TRUE(world.SetKinematic(ball, true));
    // A kinematic body refuses pushes and velocities by returning false. It moves through SetPose
    // instead.
    EXPECT_FALSE(world.AddForce(ball, {1, 0, 0}, ForceMode::Impulse));
    EXPECT_FALSE(world.SetVelocity(ball, {1, 0, 0}));
    world.SetPose(ball, {{0.5f, 0, 0}, Quat(1, 0, 0, 0)});
    world.Step(kDt);
    EXPECT_NEAR(world.GetPose(ball)->position.x, 0.5f, 1e-6f);
    // A move of 0.5 within one step of 1/60 s is a speed of 30. This derived speed is what a
    // kinematic body can pass on to the things it touches.
    EXPECT_NEAR(world.GetVelocity(ball).x, 0.5f / kDt, 0.01f);  // derived from the move
}

TEST(PhysicsBodies, KinematicPusherMovesADynamicCrate) {
    PhysicsWorld world;
    // There is no floor in this scene, so with gravity the crate would drop out of the pusher's
    // path.
    world.SetGravity({0, 0, 0});
    ColliderHandle pusher = world.CreateCollider(Def(ShapeDef::Box({0.5f, 0.5f, 0.5f}), {-2, 0, 0}));
    ColliderHandle crate = world.CreateCollider(Def(ShapeDef::Box({0.5f, 0.5f, 0.5f}), {0, 0, 0}));
    RigidbodyDef kinematic;
    kinematic.isKinematic = true;
    world.AttachBody(pusher, kinematic);
    world.AttachBody(crate, RigidbodyDef{});
    for (int i = 1; i <= 60; ++i) {
        // The pusher advances 0.05 a step, or 3 units per second. The faces meet when its centre
        // reaches -1, at step 20, and it ends at x = 1 with its front at 1.5, so a crate that was
        // not pushed would be overrun.
        world.SetPose(pusher, {{-2.0f + 0.05f * static_cast<float>(i), 0, 0}, Quat(1, 0, 0, 0)});
        world.Step(kDt);
    }
    EXPECT_GT(world.GetPose(crate)->position.x, 0.5f);
}

// --- Explosions ------------------------------------------------------------------------------

struct Ring : ::testing::Test {
    PhysicsWorld world;
    // Gravity is off so that the velocity after a step is the blast's alone. AttachBody's result
    // is not checked here; a refused body would surface as a wrong velocity in the test.
    ColliderHandle Ball(Vec3 at) {
        ColliderHandle h = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), at));
        RigidbodyDef def;
        def.useGravity = false;
        world.AttachBody(h, def);
        return h;
    }
};

TEST_F(Ring, ExplosionPushesAwayAndFallsOffLinearlyWithSurfaceDistance) {
    // Surfaces at 1.5, 3.5 and 5.5 from the blast, radius 7.
    ColliderHandle near = Ball({2, 0, 0});
    ColliderHandle mid = Ball({0, 0, -4});
    ColliderHandle far = Ball({-6, 0, 0});
    ColliderHandle outside = Ball({0, 0, 9});
    for (ColliderHandle h : {near, mid, far})
        EXPECT_TRUE(world.AddExplosionForce(h, 14, {0, 0, 0}, 7, 0, ForceMode::VelocityChange));
    // The surface is 8.5 away, beyond the radius of 7, and the call says so by returning false.
    EXPECT_FALSE(world.AddExplosionForce(outside, 14, {0, 0, 0}, 7, 0, ForceMode::VelocityChange));
    world.Step(kDt);
    // The factor is 1 - surface distance / radius, so the speeds come to 14 - 3 = 11, 14 - 7 = 7
    // and 14 - 11 = 3. Measuring to the centres would give 10, 6 and 2 instead.
    ExpectNear(world.GetVelocity(near), {14 * (1 - 1.5f / 7), 0, 0}, 1e-3f);
    ExpectNear(world.GetVelocity(mid), {0, 0, -14 * (1 - 3.5f / 7)}, 1e-3f);
    ExpectNear(world.GetVelocity(far), {-14 * (1 - 5.5f / 7), 0, 0}, 1e-3f);
    ExpectNear(world.GetVelocity(outside), {0, 0, 0}, 1e-6f);
}

TEST_F(Ring, UpwardsModifierLiftsAndZeroRadiusHasNoFalloff) {
    ColliderHandle side = Ball({3, 0, 0});
    world.AddExplosionForce(side, 10, {0, 0, 0}, 0, 3, ForceMode::VelocityChange);
    world.Step(kDt);
    Vec3 v = world.GetVelocity(side);
    // A radius of 0 means no range limit and no falloff, so the full 10 arrives although the ball
    // is 3 away.
    EXPECT_NEAR(glm::length(v), 10.0f, 1e-3f);
    EXPECT_NEAR(v.x, v.y, 1e-3f);  // pushed from (0,-3,0): 45 degrees up
    EXPECT_GT(v.y, 0.0f);

    ColliderHandle onTop = Ball({0, -3, 0});  // exactly at the lowered push point
    // The push point coincides with the ball's centre, so there is no direction to normalise. The
    // push must then go straight up instead of producing NaN.
    world.AddExplosionForce(onTop, 10, {0, 0, 0}, 0, 3, ForceMode::Impulse);
    world.Step(kDt);
    ExpectNear(world.GetVelocity(onTop), {0, 10, 0}, 1e-3f);  // mass 1
}

// --- Handles ---------------------------------------------------------------------------------

TEST(PhysicsHandles, StaleHandlesAreRejectedEverywhereAndSlotReuseDoesNotRevive) {
    PhysicsWorld world;
    ColliderHandle old = world.CreateCollider(Def(ShapeDef::Sphere(1), {0, 0, 0}));
    world.AttachBody(old, RigidbodyDef{});
    ASSERT_TRUE(world.DestroyCollider(old));
    ColliderHandle fresh = world.CreateCollider(Def(ShapeDef::Sphere(1), {0, 0, 0}, 5));
    ASSERT_EQ(fresh.index, old.index);  // the slot was reused
    // Same slot but unequal handles: the index alone does not identify a collider, and the
    // handle's other field tells the old occupant from the new one.
    ASSERT_NE(fresh, old);

    EXPECT_FALSE(world.IsValid(old));
    EXPECT_FALSE(world.DestroyCollider(old));
    EXPECT_FALSE(world.SetPose(old, {}));
    EXPECT_FALSE(world.GetPose(old));
    EXPECT_FALSE(world.SetLayer(old, 1));
    // Each rejected call answers with its own failure value: false, an empty optional, or -1 for a
    // layer.
    EXPECT_EQ(world.GetLayer(old), -1);
    EXPECT_FALSE(world.SetShape(old, ShapeDef::Sphere(2)));
    EXPECT_FALSE(world.AttachBody(old, RigidbodyDef{}));
    EXPECT_FALSE(world.AddForce(old, {1, 0, 0}));
    EXPECT_FALSE(world.AddExplosionForce(old, 1, {0, 0, 0}, 5));
    EXPECT_FALSE(world.ClosestPoint(old, {5, 0, 0}));
    EXPECT_FALSE(world.ClosestPointOnBounds(old, {5, 0, 0}));
    EXPECT_FALSE(world.HasBody(old));
    EXPECT_FALSE(world.IsValid(ColliderHandle{}));
    EXPECT_FALSE(world.IsValid(ColliderHandle{99, 1}));

    // The calls through the old handle must not have reached the collider now in that slot: it
    // keeps layer 5 although layer 1 was requested, and it has no body.
    EXPECT_EQ(world.GetLayer(fresh), 5);
    EXPECT_FALSE(world.HasBody(fresh));
    EXPECT_EQ(world.ColliderCount(), 1u);
}

TEST(PhysicsHandles, DestroyingATouchingColliderDropsItsPairsSilently) {
    PhysicsWorld world;
    world.CreateCollider(Def(ShapeDef::Box({1, 1, 1}), {0, 0, 0}, 0, true));
    ColliderHandle body = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 0, 0}));
    RigidbodyDef kinematic;
    kinematic.isKinematic = true;
    world.AttachBody(body, kinematic);
    world.Step(kDt);
    ASSERT_EQ(world.Events().size(), 1u);
    world.DestroyCollider(body);
    // No exit follows the destruction, so code that pairs enters with exits has to drop a
    // destroyed collider itself.
    world.Step(kDt);
    EXPECT_TRUE(world.Events().empty());
    EXPECT_TRUE(world.TouchingTriggers().empty());
}

// --- Closest points --------------------------------------------------------------------------

TEST(PhysicsClosestPoint, OnEachKindAndInsideReturnsThePointItself) {
    const Quat yaw90 = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
    struct Case {
        const char* name;
        ShapeDef shape;
        Quat rotation;
        Vec3 query;
        Vec3 expected;
    };
    // The yaw of 90 degrees turns the box's z half extent of 3 onto the x axis, so the turned box
    // ends at 3 rather than 1. Points inside come back unchanged instead of being moved to the
    // surface. Convex mesh faces lie further out by the margin.
    const std::vector<Case> cases = {
        {"box face", ShapeDef::Box({1, 2, 3}), Quat(1, 0, 0, 0), {5, 0.5f, 0}, {1, 0.5f, 0}},
        {"box corner", ShapeDef::Box({1, 2, 3}), Quat(1, 0, 0, 0), {5, 5, 5}, {1, 2, 3}},
        {"box turned", ShapeDef::Box({1, 2, 3}), yaw90, {5, 0, 0}, {3, 0, 0}},
        {"box inside", ShapeDef::Box({1, 2, 3}), Quat(1, 0, 0, 0), {0.5f, 1, -2}, {0.5f, 1, -2}},
        {"sphere", ShapeDef::Sphere(2), Quat(1, 0, 0, 0), {0, 0, 10}, {0, 0, 2}},
        {"sphere inside", ShapeDef::Sphere(2), Quat(1, 0, 0, 0), {1, 1, 0}, {1, 1, 0}},
        {"capsule side", ShapeDef::Capsule(0.5f, 3), Quat(1, 0, 0, 0), {4, 0.7f, 0}, {0.5f, 0.7f, 0}},
        {"capsule cap", ShapeDef::Capsule(0.5f, 3), Quat(1, 0, 0, 0), {0, 9, 0}, {0, 1.5f, 0}},
        {"capsule inside", ShapeDef::Capsule(0.5f, 3), Quat(1, 0, 0, 0), {0, 1.3f, 0}, {0, 1.3f, 0}},
        {"convex mesh face", ShapeDef::ConvexMesh(CubePoints(1)), Quat(1, 0, 0, 0), {0, 4, 0},
         {0, 1 + kConvexMeshMargin, 0}},
        {"convex mesh inside", ShapeDef::ConvexMesh(CubePoints(1)), Quat(1, 0, 0, 0), {0.2f, 0.3f, 0},
         {0.2f, 0.3f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        // Collider and query are both shifted by 10 along x, so an answer left in the collider's
        // local space would fail.
        ColliderDef def = Def(c.shape, {10, 0, 0});
        def.pose.rotation = c.rotation;
        ColliderHandle h = world.CreateCollider(def);
        auto p = world.ClosestPoint(h, c.query + Vec3(10, 0, 0));
        ASSERT_TRUE(p);
        ExpectNear(*p, c.expected + Vec3(10, 0, 0), 2e-3f);
    }
}

TEST(PhysicsClosestPoint, BoundsOfATurnedBoxAreWiderThanTheBox) {
    PhysicsWorld world;
    ColliderDef def = Def(ShapeDef::Box({1, 1, 1}), {0, 0, 0});
    def.pose.rotation = glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0));
    ColliderHandle h = world.CreateCollider(def);
    // Turned by 45 degrees, the unit box reaches √2 along x and z, which gives the bounds corner
    // (1.41, 0, 1.41). The box itself shows a face towards the query at distance 1 from the
    // centre, so its nearest point is (0.71, 0, 0.71).
    const float r = std::sqrt(2.0f);
    ExpectNear(*world.ClosestPointOnBounds(h, {5, 0, 5}), {r, 0, r}, 1e-3f);
    ExpectNear(*world.ClosestPoint(h, {5, 0, 5}), {r / 2, 0, r / 2}, 1e-3f);
    ExpectNear(*world.ClosestPointOnBounds(h, {0.1f, 0.2f, 0.3f}), {0.1f, 0.2f, 0.3f}, 1e-6f);
}

// --- Bad definitions -------------------------------------------------------------------------

TEST(PhysicsValidation, BadDefinitionsAreRefusedWithTheReason) {
    struct Case {
        ColliderDef def;
        const char* reason;
    };
    auto withLayer = [](int layer) {
        ColliderDef d;
        d.layer = layer;
        return d;
    };
    auto withPosition = [](Vec3 p) {
        ColliderDef d;
        d.pose.position = p;
        return d;
    };
    ColliderDef zeroRotation;
    zeroRotation.pose.rotation = Quat(0, 0, 0, 0);
    // Five points pass the minimum of four, yet all lie in the plane y = 0, so the refusal has to
    // come from the volume check.
    std::vector<Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    // Capsule(1, 1.5) is refused because the caps alone need a height of 2. "point 3" counts from
    // zero and names the infinite point.
    const std::vector<Case> cases = {
        {Def(ShapeDef::Box({1, 0, 1}), {}), "half extents must be positive"},
        {Def(ShapeDef::Box({1, -1, 1}), {}), "half extents must be positive"},
        {Def(ShapeDef::Box({1, NAN, 1}), {}), "half extents must be positive"},
        {Def(ShapeDef::Sphere(0), {}), "radius must be positive"},
        {Def(ShapeDef::Capsule(-1, 3), {}), "radius must be positive"},
        {Def(ShapeDef::Capsule(1, 1.5f), {}), "less than its diameter"},
        {Def(ShapeDef::ConvexMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {}), "at least 4 points"},
        {Def(ShapeDef::ConvexMesh(flat), {}), "no volume"},
        {Def(ShapeDef::ConvexMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, INFINITY}}), {}), "point 3"},
        {withLayer(32), "layer 32"},
        {withLayer(-1), "layer -1"},
        {withPosition({0, NAN, 0}), "position"},
        {zeroRotation, "rotation"},
    };
    // One world serves all the bad definitions, so the count of 0 afterwards shows that a refused
    // collider leaves nothing behind.
    PhysicsWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Declared inside the loop so that the message of an earlier row cannot satisfy a later
        // one.
        std::string error;
        EXPECT_FALSE(world.CreateCollider(c.def, &error).IsSet());
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
    EXPECT_EQ(world.ColliderCount(), 0u);

    ColliderHandle h = world.CreateCollider(Def(ShapeDef::Sphere(1), {}));
    std::string error;
    RigidbodyDef massless;
    massless.mass = 0;
    EXPECT_FALSE(world.AttachBody(h, massless, &error));
    EXPECT_THAT(error, HasSubstr("mass must be positive"));
    EXPECT_FALSE(world.SetShape(h, ShapeDef::Box({0, 0, 0}), &error));
    EXPECT_THAT(error, HasSubstr("half extents"));
    // A refused SetShape must leave the old shape in place, so the new one has to be validated
    // before anything is replaced.
    EXPECT_EQ(world.GetShape(h)->kind, ColliderShape::Sphere);  // unchanged
    EXPECT_FALSE(world.SetPose(h, {{NAN, 0, 0}, Quat(1, 0, 0, 0)}));
}

TEST(PhysicsShapes, SetShapeTakesEffectForQueriesAndBodies) {
    PhysicsWorld world;
    ColliderHandle h = world.CreateCollider(Def(ShapeDef::Sphere(0.5f), {0, 0, 0}));
    EXPECT_TRUE(world.OverlapSphere({1.5f, 0, 0}, 0.1f).empty());
    ASSERT_TRUE(world.SetShape(h, ShapeDef::Box({2, 2, 2})));
    EXPECT_THAT(world.OverlapSphere({1.5f, 0, 0}, 0.1f), ElementsAre(h));
    world.AttachBody(h, RigidbodyDef{});
    // This time the shape changes under an attached body. The body must survive the swap and still
    // react to gravity in the next step.
    ASSERT_TRUE(world.SetShape(h, ShapeDef::Capsule(0.5f, 2)));
    world.Step(kDt);
    EXPECT_LT(world.GetVelocity(h).y, 0.0f);  // still a falling body
}

}  // namespace
}  // namespace engine
