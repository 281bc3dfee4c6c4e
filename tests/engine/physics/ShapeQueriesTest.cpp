// Closed-form ray tests of boxes, spheres and capsules: a table of edge cases with known
// answers, a march along random rays as an independent reference, and the world's rays
// through turned shapes matching both.
#include "engine/physics/ShapeQueries.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

// Tells Shape's three switches which closed-form query, distance function or ShapeDef to use, and
// so which of its fields count. The tests hold one Shape constant against several sources of
// truth: answers worked out by hand, a march built on Distance alone, and a PhysicsWorld collider
// made from Def. An error in the ray code therefore has to show up against something that does not
// share it.
enum class Kind { Box, Sphere, Capsule };

// An aggregate filled by position, so the order of the fields matters to the constants below:
// kind, half, radius, halfSegment.
struct Shape {
    Kind kind;
    Vec3 half{0.0f};   // box
    float radius = 0;  // sphere, capsule
    // From the centre to a cap's centre, without the cap. For kPill that is 0.5, so the cap
    // reaches up to 0.5 + 0.4 = 0.9.
    float halfSegment = 0;

    // Works in the shape's own frame, with the centre at zero and no turn. The callers pass d with
    // length one, so the returned distance is in world units too.
    std::optional<shapes::LocalRayHit> Ray(const Vec3& o, const Vec3& d, float max) const {
        switch (kind) {
        case Kind::Box: return shapes::RayBox(o, d, max, half);
        case Kind::Sphere: return shapes::RaySphere(o, d, max, radius);
        case Kind::Capsule: return shapes::RayCapsule(o, d, max, radius, halfSegment);
        }
        return std::nullopt;
    }
    // Zero on the surface and positive outside. The march takes a value of zero or less to mean
    // inside.
    float Distance(const Vec3& p) const {
        switch (kind) {
        case Kind::Box: return shapes::DistanceToBox(p, half);
        case Kind::Sphere: return shapes::DistanceToSphere(p, radius);
        case Kind::Capsule: return shapes::DistanceToCapsule(p, radius, halfSegment);
        }
        return 0;
    }
    ShapeDef Def() const {
        switch (kind) {
        case Kind::Box: return ShapeDef::Box(half);
        case Kind::Sphere: return ShapeDef::Sphere(radius);
        // ShapeDef::Capsule is given the whole height including both caps: 2 * (0.4 + 0.5) = 1.8
        // for kPill.
        case Kind::Capsule: return ShapeDef::Capsule(radius, 2 * (radius + halfSegment));
        }
        return {};
    }
};

const Shape kCrate{Kind::Box, {0.5f, 1.0f, 0.5f}};
const Shape kBall{Kind::Sphere, {}, 0.5f};
const Shape kPill{Kind::Capsule, {}, 0.4f, 0.5f};  // 1.8 tall, like an agent

TEST(ShapeRays, EdgeCasesHaveTheExactAnswer) {
    struct Case {
        const char* name;
        Shape shape;
        Vec3 origin, direction;
        float distance;  // < 0: miss
        // A zero vector skips the normal check. That suits the corner case, where the ray reaches
        // the x and z faces together and either normal could be right.
        Vec3 normal;
    };
    const float eps = 1e-4f;
    // Worked examples: the skimming ray drops 0.05 at 0.12 per unit of z, so it lands about 0.417
    // further on, at z = 0.217, still on the top. The off-axis cap ray passes 0.2 above the cap's
    // centre, where the half chord is sqrt(0.16 - 0.04) = 0.346, giving 3 - 0.346 = 2.654. The
    // empty corner lies sqrt(0.35² + 0.35²) = 0.495 from the cap's centre, more than the radius of
    // 0.4.
    const std::vector<Case> cases = {
        {"box face", kCrate, {-3, 0, 0}, {1, 0, 0}, 2.5f, {-1, 0, 0}},
        {"box top edge, just inside", kCrate, {-3, 1 - eps, 0}, {1, 0, 0}, 2.5f, {-1, 0, 0}},
        {"box top edge, just above", kCrate, {-3, 1 + eps, 0}, {1, 0, 0}, -1, {}},
        {"box along its top face plane", kCrate, {-3, 1, 0}, {1, 0, 0}, 2.5f, {-1, 0, 0}},
        {"box corner, diagonal", kCrate, {-1.5f, 2, -1.5f}, glm::normalize(Vec3(1, 1, 1)), -1, {}},
        {"box onto a corner", kCrate, {-1.5f, 0, -1.5f}, glm::normalize(Vec3(1, 0, 1)), std::sqrt(2.0f), {}},
        {"box from inside", kCrate, {0, 0, 0}, {1, 0, 0}, -1, {}},
        {"box from its surface outwards", kCrate, {0.5f, 0, 0}, {1, 0, 0}, -1, {}},
        {"box just beyond max distance", kCrate, {-3, 0, 0}, {1, 0, 0}, -1, {}},
        {"box skimmed downwards onto the top", kCrate, {0, 1.05f, -0.2f}, glm::normalize(Vec3(0, -0.12f, 1)),
         0.05f / 0.12f * std::sqrt(1 + 0.12f * 0.12f), {0, 1, 0}},
        {"sphere centre line", kBall, {0, 0, -3}, {0, 0, 1}, 2.5f, {0, 0, -1}},
        {"sphere tangent", kBall, {0, 0.5f, -3}, {0, 0, 1}, 3.0f, {0, 1, 0}},
        {"sphere just past tangent", kBall, {0, 0.5f + eps, -3}, {0, 0, 1}, -1, {}},
        {"sphere behind the origin", kBall, {0, 0, 3}, {0, 0, 1}, -1, {}},
        {"capsule side", kPill, {-3, 0.2f, 0}, {1, 0, 0}, 2.6f, {-1, 0, 0}},
        {"capsule at the seam of side and cap", kPill, {-3, 0.5f, 0}, {1, 0, 0}, 2.6f, {-1, 0, 0}},
        {"capsule cap from above", kPill, {0, 3, 0}, {0, -1, 0}, 2.1f, {0, 1, 0}},
        {"capsule bounding-box corner is empty", kPill, {-3, 0.85f, 0.35f}, {1, 0, 0}, -1, {}},
        {"capsule cap, off axis", kPill, {-3, 0.5f + 0.2f, 0}, {1, 0, 0}, 3 - std::sqrt(0.4f * 0.4f - 0.04f),
         glm::normalize(Vec3(-std::sqrt(0.12f), 0.2f, 0))},
        {"capsule from inside the cap", kPill, {0, 0.8f, 0}, {0, 1, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The face is 2.5 away, so a limit of 2.4 must turn the hit into a miss. The case is
        // picked by its name: change the text in one place and it runs with 10 and hits.
        const float max = std::string(c.name) == "box just beyond max distance" ? 2.4f : 10.0f;
        auto hit = c.shape.Ray(c.origin, c.direction, max);
        if (c.distance < 0) {
            EXPECT_FALSE(hit.has_value()) << "hit at " << (hit ? hit->distance : 0);
            continue;
        }
        // Must stop the test here, because the checks below dereference the hit.
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
        // Puts the reported distance back into the ray and measures the point, which does not
        // depend on the expected number in the table.
        EXPECT_NEAR(c.shape.Distance(c.origin + c.direction * hit->distance), 0.0f, 1e-4f) << "on the surface";
        if (glm::length(c.normal) > 0) {
            EXPECT_NEAR(glm::distance(hit->normal, c.normal), 0.0f, 1e-3f);
        }
    }
}

// An independent reference: march along the ray and take the first sample inside the shape.
TEST(ShapeRays, RandomRaysAgreeWithAMarchAlongTheRay) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> box(-1.5f, 1.5f), unit(-1, 1);
    constexpr float kStep = 1e-3f;
    for (const Shape& shape : {kCrate, kBall, kPill}) {
        int hits = 0;
        for (int i = 0; i < 300; ++i) {
            Vec3 o{box(rng), box(rng), box(rng)};
            // The march would answer 0 from inside, while the ray queries report a miss there, so
            // such starts cannot be compared.
            if (shape.Distance(o) <= 0) continue;
            // Aimed near the shape, so most rays meet it and many pass close by its edges.
            Vec3 d = Vec3(unit(rng), unit(rng), unit(rng)) * 0.7f - o;
            // Normalising a vector close to zero would give an unreliable direction.
            if (glm::length(d) < 0.1f) continue;
            d = glm::normalize(d);
            float marched = -1;
            // Four units always reach past the shape: a start is at most 1.5 * sqrt(3) = 2.6 from
            // the centre, and the furthest point of the three shapes, the crate's corner, is 1.22
            // from it.
            for (float t = 0; t < 4; t += kStep)
                if (shape.Distance(o + d * t) <= 0) {
                    marched = t;
                    break;
                }
            auto hit = shape.Ray(o, d, 4);
            if (marched < 0) {
                // A miss, or a touch thinner than a step.
                if (hit) {
                    EXPECT_LT(shape.Distance(o + d * (hit->distance + kStep)), kStep);
                }
                continue;
            }
            ++hits;
            ASSERT_TRUE(hit) << "ray " << i;
            // The marched value is the first sample after the entry, so it may be a whole step
            // late. The second step leaves room for the rounding that adds up in t.
            EXPECT_NEAR(hit->distance, marched, 2 * kStep) << "ray " << i;
        }
        // Keeps the test from passing because nearly all rays missed or were skipped.
        EXPECT_GT(hits, 50);
    }
}

// Through the world: turned and moved shapes, rays just beside and just on their edges. (World
// rays at capsules go to the library's own test.)
TEST(ShapeRays, WorldRaysThroughTurnedShapesHitExactlyTheGeometry) {
    // A tilted axis leaves none of the box's axes lined up with the world's, so a query that used
    // an unturned box would disagree.
    const Quat turn = glm::angleAxis(glm::radians(30.0f), glm::normalize(Vec3(1, 2, 0.5f)));
    const Vec3 at{3, 1, -2};
    for (const Shape& shape : {kCrate, kBall}) {
        PhysicsWorld world;
        ColliderDef def;
        def.shape = shape.Def();
        def.pose = {at, turn};
        ColliderHandle h = world.CreateCollider(def);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(-1, 1);
        int hits = 0;
        for (int i = 0; i < 300; ++i) {
            Vec3 target = at + Vec3(unit(rng), unit(rng), unit(rng)) * 0.6f;
            // Starts on a sphere of radius 5 around the shape, well outside it. The small z offset
            // keeps three zero draws from being normalised as a zero vector.
            Vec3 origin = at + glm::normalize(Vec3(unit(rng), unit(rng), unit(rng)) + Vec3(0, 0, 0.01f)) * 5.0f;
            Vec3 d = glm::normalize(target - origin);
            // Undoes the pose in reverse: first the position, then the turn. The direction has no
            // position to remove. A rotation keeps lengths, so the distances of both frames
            // compare directly, and only the normal has to be turned back.
            Vec3 localO = glm::inverse(turn) * (origin - at);
            Vec3 localD = glm::inverse(turn) * d;
            auto expected = shape.Ray(localO, localD, 20);
            auto hit = world.Raycast(origin, d, 20);
            // Once both agree on hit or miss, testing one of them is enough before both are
            // dereferenced.
            ASSERT_EQ(hit.has_value(), expected.has_value()) << "ray " << i;
            if (!hit) continue;
            ++hits;
            EXPECT_EQ(hit->collider, h);
            EXPECT_NEAR(hit->distance, expected->distance, 1e-3f);
            EXPECT_NEAR(glm::distance(hit->normal, turn * expected->normal), 0.0f, 1e-3f);
        }
        EXPECT_GT(hits, 50);
    }
}

}  // namespace
}  // namespace engine
