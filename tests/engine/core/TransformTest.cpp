// Euler angles and transforms: local and world pose through parents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

using engine::EulerDegrees;
using engine::Quat;
using engine::ToEulerDegrees;
using engine::Vec3;

namespace {

float AngleBetween(const Quat& a, const Quat& b) { return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b))); }
float Distance(const Vec3& a, const Vec3& b) { return glm::distance(a, b); }

}  // namespace

TEST(Euler, RoundTripsIncludingNearTheGimbalPoles) {
    const Vec3 cases[] = {{0, 0, 0},    {10, 20, 30},   {350, 45, 0},  {0, 270, 0},  {45, 0, 90},
                          {89.9f, 10, 0}, {90, 30, 0},  {270, 0, 40}, {-30, -60, -90}, {0, 359.9f, 0}};
    for (const Vec3& euler : cases) {
        Quat q = EulerDegrees(euler);
        Vec3 back = ToEulerDegrees(q);
        EXPECT_LT(AngleBetween(q, EulerDegrees(back)), 0.05f) << euler.x << "," << euler.y << "," << euler.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
    Vec3 plain = ToEulerDegrees(EulerDegrees({10, 20, 30}));
    EXPECT_NEAR(plain.x, 10, 1e-3);
    EXPECT_NEAR(plain.y, 20, 1e-3);
    EXPECT_NEAR(plain.z, 30, 1e-3);
    EXPECT_NEAR(ToEulerDegrees(EulerDegrees({-30, 0, 0})).x, 330, 1e-3);
}

TEST(Euler, AxesFollowTheEngineConventions) {
    // Yaw 90 turns forward (+z) to +x; pitch 90 turns forward down (-y); roll 90 turns right to up.
    EXPECT_LT(Distance(EulerDegrees({0, 90, 0}) * engine::kForward, {1, 0, 0}), 1e-5f);
    EXPECT_LT(Distance(EulerDegrees({90, 0, 0}) * engine::kForward, {0, -1, 0}), 1e-5f);
    EXPECT_LT(Distance(EulerDegrees({0, 0, 90}) * engine::kRight, {0, 1, 0}), 1e-5f);
}

TEST(Transform, WorldAndLocalPoseThroughAParentChain) {
    engine::Engine e;
    auto& root = e.CreateObject("Root")->transform();
    auto& arm = e.CreateObject("Arm", &root)->transform();
    auto& hand = e.CreateObject("Hand", &arm)->transform();
    root.localPosition = {10, 0, 0};
    root.SetLocalEulerAngles({0, 90, 0});
    root.localScale = {2, 2, 2};
    arm.localPosition = {0, 0, 1};
    hand.localPosition = {0, 1, 0};

    EXPECT_LT(Distance(arm.position(), {12, 0, 0}), 1e-4f) << "forward 1 unit, scaled 2, turned to +x";
    EXPECT_LT(Distance(hand.position(), {12, 2, 0}), 1e-4f);
    EXPECT_LT(Distance(hand.forward(), {1, 0, 0}), 1e-5f);
    EXPECT_LT(Distance(hand.lossyScale(), {2, 2, 2}), 1e-5f);
    EXPECT_LT(Distance(root.TransformPoint({0, 0, 1}), arm.position()), 1e-4f);
    EXPECT_LT(Distance(root.InverseTransformPoint(arm.position()), {0, 0, 1}), 1e-4f);

    hand.SetPosition({0, 0, 0});
    EXPECT_LT(Distance(hand.position(), {0, 0, 0}), 1e-4f);
    EXPECT_LT(Distance(hand.localPosition, root.InverseTransformPoint({0, 0, 0}) - Vec3(0, 0, 1)), 1e-4f);
    hand.SetRotation(EulerDegrees({0, 0, 0}));
    EXPECT_LT(AngleBetween(hand.rotation(), Quat(1, 0, 0, 0)), 0.01f);
    EXPECT_NEAR(hand.localEulerAngles().y, 270, 1e-2) << "undoes the root's turn";

    // Re-parenting keeps the world pose by default, or the local one when asked.
    Vec3 before = hand.position();
    hand.SetParent(nullptr);
    EXPECT_LT(Distance(hand.position(), before), 1e-4f);
    EXPECT_LT(Distance(hand.lossyScale(), {2, 2, 2}), 1e-4f);
    hand.SetParent(&arm, false);
    EXPECT_LT(Distance(hand.localPosition, before), 1e-4f);
    EXPECT_EQ(arm.Find("Hand"), &hand);
    EXPECT_EQ(root.Find("Arm/Hand"), &hand);
    EXPECT_TRUE(hand.IsChildOf(root));

    // A cycle is refused.
    root.SetParent(&hand);
    EXPECT_EQ(root.parent(), nullptr);
}

TEST(Transform, SiblingOrderAndLookAt) {
    engine::Engine e;
    auto& parent = e.CreateObject("P")->transform();
    auto& a = e.CreateObject("A", &parent)->transform();
    auto& b = e.CreateObject("B", &parent)->transform();
    EXPECT_EQ(b.GetSiblingIndex(), 1);
    b.SetAsFirstSibling();
    EXPECT_EQ(parent.GetChild(0), &b);
    b.SetAsLastSibling();
    EXPECT_EQ(parent.GetChild(1), &b);
    EXPECT_EQ(parent.GetChild(2), nullptr);
    a.localPosition = {0, 0, 0};
    a.LookAt({5, 0, 0});
    EXPECT_LT(Distance(a.forward(), {1, 0, 0}), 1e-5f);
    EXPECT_LT(Distance(a.up(), {0, 1, 0}), 1e-5f);
    a.LookAt({0, 10, 0});  // straight up: must not produce NaN
    EXPECT_LT(Distance(a.forward(), {0, 1, 0}), 1e-4f);
}

TEST(Transform, PointsThroughAShearingChainMatchTheMatrixProduct) {
    // A rotated child under a non-uniformly scaled parent: the world matrix shears, which a
    // position/rotation/scale decomposition would get wrong.
    engine::Engine e;
    auto* a = e.CreateObject("A");
    auto* b = e.CreateObject("B", &a->transform());
    auto* c = e.CreateObject("C", &b->transform());
    a->transform().localPosition = {1, 2, 3};
    a->transform().localRotation = EulerDegrees({0, 30, 0});
    a->transform().localScale = {2, 0.5f, 1};
    b->transform().localPosition = {-1, 0.5f, 4};
    b->transform().localRotation = EulerDegrees({40, 0, 25});
    b->transform().localScale = {1, 3, 0.25f};
    c->transform().localPosition = {0.3f, -2, 1};
    c->transform().localRotation = EulerDegrees({10, 80, 5});
    const engine::Transform& t = c->transform();
    const Vec3 local{0.7f, -1.1f, 2.5f};
    const engine::Mat4 m = t.localToWorld();
    EXPECT_LT(Distance(t.TransformPoint(local), Vec3(m * engine::Vec4(local, 1))), 1e-4f);
    EXPECT_LT(Distance(t.position(), Vec3(m * engine::Vec4(0, 0, 0, 1))), 1e-4f);
    const Vec3 world{5, -3, 8};
    EXPECT_LT(Distance(t.InverseTransformPoint(world), Vec3(glm::inverse(m) * engine::Vec4(world, 1))), 1e-4f);
    EXPECT_LT(Distance(t.TransformPoint(t.InverseTransformPoint(world)), world), 1e-4f);
    c->transform().SetPosition(world);
    EXPECT_LT(Distance(c->transform().position(), world), 1e-4f);
}
