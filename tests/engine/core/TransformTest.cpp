// Euler angles and transforms: local and world pose through parents.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

using engine::EulerDegrees;
using engine::Quat;
using engine::ToEulerDegrees;
using engine::Vec3;

namespace {

// inverse(a) * b is the turn that leads from a to b, so equal rotations give 0 degrees.
// Normalizing first keeps rounding from pushing the product off unit length.
float AngleBetween(const Quat& a, const Quat& b) { return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b))); }
float Distance(const Vec3& a, const Vec3& b) { return glm::distance(a, b); }

}  // namespace

TEST(Euler, RoundTripsIncludingNearTheGimbalPoles) {
    // Pitch 90 and 270 are the poles, where yaw and roll turn about the same axis and many angle
    // triples give one rotation. Negative angles and values just under 360 test the wrap-around.
    const Vec3 cases[] = {{0, 0, 0},    {10, 20, 30},   {350, 45, 0},  {0, 270, 0},  {45, 0, 90},
                          {89.9f, 10, 0}, {90, 30, 0},  {270, 0, 40}, {-30, -60, -90}, {0, 359.9f, 0}};
    for (const Vec3& euler : cases) {
        Quat q = EulerDegrees(euler);
        Vec3 back = ToEulerDegrees(q);
        // Compares rotations and not angles, since near a pole the triple that comes back may
        // differ and still mean the same turn.
        EXPECT_LT(AngleBetween(q, EulerDegrees(back)), 0.05f) << euler.x << "," << euler.y << "," << euler.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            // The range is half open: 360 itself has to come back as 0.
            EXPECT_LT(back[i], 360.0f);
        }
    }
    // Away from the poles the angles themselves must survive the round trip.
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
    root.SetLocalPosition({10, 0, 0});
    root.SetLocalEulerAngles({0, 90, 0});
    root.SetLocalScale({2, 2, 2});
    arm.SetLocalPosition({0, 0, 1});
    hand.SetLocalPosition({0, 1, 0});

    EXPECT_LT(Distance(arm.position(), {12, 0, 0}), 1e-4f) << "forward 1 unit, scaled 2, turned to +x";
    // One unit up from the arm is doubled by the root's scale, and a turn about y leaves it
    // pointing up: (12, 0, 0) becomes (12, 2, 0).
    EXPECT_LT(Distance(hand.position(), {12, 2, 0}), 1e-4f);
    EXPECT_LT(Distance(hand.forward(), {1, 0, 0}), 1e-5f);
    EXPECT_LT(Distance(hand.lossyScale(), {2, 2, 2}), 1e-5f);
    EXPECT_LT(Distance(root.TransformPoint({0, 0, 1}), arm.position()), 1e-4f);
    EXPECT_LT(Distance(root.InverseTransformPoint(arm.position()), {0, 0, 1}), 1e-4f);

    hand.SetPosition({0, 0, 0});
    EXPECT_LT(Distance(hand.position(), {0, 0, 0}), 1e-4f);
    // The arm has no turn or scale of its own, so its offset is simply subtracted. The world
    // origin is (-10, 0, 0) from the root; undoing the turn gives (0, 0, -10), halving gives (0,
    // 0, -5), and taking off the arm's (0, 0, 1) leaves (0, 0, -6).
    EXPECT_LT(Distance(hand.localPosition(), root.InverseTransformPoint({0, 0, 0}) - Vec3(0, 0, 1)), 1e-4f);
    hand.SetRotation(EulerDegrees({0, 0, 0}));
    EXPECT_LT(AngleBetween(hand.rotation(), Quat(1, 0, 0, 0)), 0.01f);
    // The root turns by 90, so the hand needs -90 to face straight ahead in the world, reported as
    // 270.
    EXPECT_NEAR(hand.localEulerAngles().y, 270, 1e-2) << "undoes the root's turn";

    // Re-parenting keeps the world pose by default, or the local one when asked.
    Vec3 before = hand.position();
    hand.SetParent(nullptr);
    EXPECT_LT(Distance(hand.position(), before), 1e-4f);
    // The doubled size came from the root; without a parent it has to be held by the hand's own
    // local scale.
    EXPECT_LT(Distance(hand.lossyScale(), {2, 2, 2}), 1e-4f);
    hand.SetParent(&arm, false);
    // While the hand was at the top, its local position was its world position, so before serves
    // for both.
    EXPECT_LT(Distance(hand.localPosition(), before), 1e-4f);
    EXPECT_EQ(arm.Find("Hand"), &hand);
    // A slash steps down one level per name, starting from the children of the transform asked.
    EXPECT_EQ(root.Find("Arm/Hand"), &hand);
    EXPECT_TRUE(hand.IsChildOf(root));

    // A cycle is refused.
    root.SetParent(&hand);
    // The hand is below the root again through the arm, so the refused call leaves the root at the
    // top.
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
    // An index past the last child gives null.
    EXPECT_EQ(parent.GetChild(2), nullptr);
    // At the origin of an unturned parent, the target's own coordinates are the direction to look
    // in.
    a.SetLocalPosition({0, 0, 0});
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
    a->transform().SetLocalPosition({1, 2, 3});
    a->transform().SetLocalRotation(EulerDegrees({0, 30, 0}));
    a->transform().SetLocalScale({2, 0.5f, 1});
    b->transform().SetLocalPosition({-1, 0.5f, 4});
    b->transform().SetLocalRotation(EulerDegrees({40, 0, 25}));
    b->transform().SetLocalScale({1, 3, 0.25f});
    c->transform().SetLocalPosition({0.3f, -2, 1});
    c->transform().SetLocalRotation(EulerDegrees({10, 80, 5}));
    const engine::Transform& t = c->transform();
    const Vec3 local{0.7f, -1.1f, 2.5f};
    const engine::Mat4 m = t.localToWorld();
    // The 1 in the fourth component makes the matrix apply its translation; with 0 the point would
    // be treated as a direction.
    EXPECT_LT(Distance(t.TransformPoint(local), Vec3(m * engine::Vec4(local, 1))), 1e-4f);
    EXPECT_LT(Distance(t.position(), Vec3(m * engine::Vec4(0, 0, 0, 1))), 1e-4f);
    const Vec3 world{5, -3, 8};
    EXPECT_LT(Distance(t.InverseTransformPoint(world), Vec3(glm::inverse(m) * engine::Vec4(world, 1))), 1e-4f);
    EXPECT_LT(Distance(t.TransformPoint(t.InverseTransformPoint(world)), world), 1e-4f);
    // Setting a world position means solving for the local one through the two sheared parents, so
    // a wrong inverse would show here.
    c->transform().SetPosition(world);
    EXPECT_LT(Distance(c->transform().position(), world), 1e-4f);
}

namespace {

// The world pose walked up the chain from the local values on every call, as transforms did
// before they kept it: what the kept pose must equal bit for bit after any change.
struct PlainPose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

// Works from the root down for rotation and scale, but from the transform up for position. It
// reads local values and parent links alone, so a stale kept pose cannot slip into the expected
// result.
PlainPose Plain(const engine::Transform& t) {
    std::vector<const engine::Transform*> chain;
    for (const engine::Transform* x = &t; x; x = x->parent()) chain.push_back(x);
    // chain runs from the transform up to its root, so back() is the root. For a root, chain has
    // one entry and both loops are skipped.
    PlainPose pose{t.localPosition(), chain.back()->localRotation(), chain.back()->localScale()};
    // Counts down from the root's child to the transform itself: a chain of four visits 2, 1, 0.
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
        // Normalizing after each product is part of the result: doing it once at the end would
        // round differently and break the exact comparison.
        pose.rotation = glm::normalize(pose.rotation * chain[i]->localRotation());
        // Scales multiply component by component and ignore rotation. In the tree below, 2 at Root
        // and (1, 0.5, 1) at B give (2, 1, 2) for C.
        pose.scale = pose.scale * chain[i]->localScale();
    }
    for (const engine::Transform* x = t.parent(); x; x = x->parent())
        pose.position = x->localPosition() + x->localRotation() * (x->localScale() * pose.position);
    return pose;
}

// Starts with the transform itself, where Plain starts with its parent: p is a point inside t,
// while t's own position is already given in its parent's space.
Vec3 PlainPoint(const engine::Transform& t, Vec3 p) {
    for (const engine::Transform* x = &t; x; x = x->parent())
        p = x->localPosition() + x->localRotation() * (x->localScale() * p);
    return p;
}

}  // namespace

// Every kind of change reaches the kept world pose of the transform and everything below it,
// and moves the change count of exactly those whose pose moved. Each case starts from poses
// that were all read (kept) and runs on its own hierarchy:
//   Root -> A -> B -> C, A -> Sibling, Other (a second root) -> Far
// Counts the move notices of one transform.
struct CountingWatcher final : engine::TransformWatcher {
    // Registers itself here, and no destructor undoes it, so the tests call RemoveWatcher while
    // watcher and transform are both alive.
    explicit CountingWatcher(engine::Transform& t) { t.AddWatcher(*this); }
    void TransformMoved() override { ++told; }
    int told = 0;
};

TEST(Transform, KeptWorldPoseFollowsEveryKindOfChange) {
    // Built anew for each case with its own engine, so one change cannot affect the next case. The
    // pointers belong to the engine.
    struct Tree {
        engine::Engine e;
        engine::Transform *root, *a, *b, *c, *sibling, *other, *far;
        Tree() {
            root = &e.CreateObject("Root")->transform();
            a = &e.CreateObject("A", root)->transform();
            b = &e.CreateObject("B", a)->transform();
            c = &e.CreateObject("C", b)->transform();
            sibling = &e.CreateObject("Sibling", a)->transform();
            other = &e.CreateObject("Other")->transform();
            far = &e.CreateObject("Far", other)->transform();
            root->SetLocalPosition({1, 2, 3});
            root->SetLocalRotation(EulerDegrees({0, 30, 0}));
            root->SetLocalScale(Vec3(2));
            a->SetLocalPosition({0.5f, 0, 1});
            a->SetLocalRotation(EulerDegrees({10, 0, 20}));
            b->SetLocalPosition({0, 1.5f, 0});
            b->SetLocalScale({1, 0.5f, 1});
            c->SetLocalPosition({0.25f, 0, -0.75f});
            c->SetLocalRotation(EulerDegrees({0, -45, 5}));
            sibling->SetLocalPosition({-1, 0, 0});
            other->SetLocalPosition({-4, 0, 7});
            other->SetLocalRotation(EulerDegrees({0, 90, 0}));
            far->SetLocalPosition({0, 0, 2});
        }
        // The order is fixed, because before and watchers are matched to it by index. An entry may
        // be null after a case has destroyed its object.
        std::vector<engine::Transform*> all() const { return {root, a, b, c, sibling, other, far}; }
    };
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
    };
    const std::vector<Case> cases = {
        {"own local position", [](Tree& t) { t.c->SetLocalPosition({3, 0, 0}); }},
        {"own local rotation", [](Tree& t) { t.c->SetLocalRotation(EulerDegrees({0, 60, 0})); }},
        {"own local scale", [](Tree& t) { t.c->SetLocalScale({2, 1, 1}); }},
        {"parent moved", [](Tree& t) { t.b->SetLocalPosition({0, 2, 0}); }},
        {"grandparent turned", [](Tree& t) { t.a->SetLocalRotation(EulerDegrees({0, 0, 90})); }},
        {"root scaled", [](Tree& t) { t.root->SetLocalScale({1, 3, 1}); }},
        {"world setters", [](Tree& t) {
             // World values have to be turned into B's local ones through A and Root, and C below
             // must follow.
             t.b->SetPosition({5, 5, 5});
             t.b->SetRotation(EulerDegrees({0, 10, 0}));
         }},
        {"translate, rotate, look at", [](Tree& t) {
             // Works down the chain, so LookAt on C has to start from poses that the two calls
             // before it have just changed.
             t.a->Translate({0, 1, 0});
             t.b->Rotate({0, 15, 0});
             t.c->LookAt({10, 0, 0});
         }},
        {"two changes above before any read", [](Tree& t) {
             // The second write comes while everything below A is already out of date from the
             // first.
             t.a->SetLocalPosition({0, 4, 0});
             t.root->SetLocalPosition({9, 9, 9});
         }},
        {"a change above after a read below", [](Tree& t) {
             // The read below makes the poses current again, so the later change at the root has
             // to mark them out of date a second time.
             t.a->SetLocalPosition({0, 4, 0});
             (void)t.c->position();
             t.root->SetLocalRotation(EulerDegrees({0, 0, 45}));
         }},
        {"re-parented keeping the world pose", [](Tree& t) { t.b->SetParent(t.far, true); }},
        {"re-parented keeping the local pose", [](Tree& t) { t.b->SetParent(t.far, false); }},
        {"taken to the top", [](Tree& t) { t.b->SetParent(nullptr, false); }},
        {"a root given a parent", [](Tree& t) { t.other->SetParent(t.c, false); }},
        {"sibling order", [](Tree& t) {
             // Changes the order under A twice while the poses stay as they were, which must not
             // disturb the kept values.
             t.b->SetAsLastSibling();
             t.sibling->SetAsLastSibling();
         }},
        {"parent destroyed after its child left", [](Tree& t) {
             // C leaves first so that destroying B does not take it along.
             t.c->SetParent(t.other, false);
             t.e.Destroy(&t.b->gameObject());
             t.e.Tick(0.02);
             // Makes all() give null in B's place, which the checks skip.
             t.b = nullptr;
         }},
        {"the same value written again", [](Tree& t) {
             t.a->SetLocalPosition(t.a->localPosition());
             t.a->SetLocalRotation(t.a->localRotation());
         }},
    };
    const Vec3 point{0.7f, -1.1f, 2.5f};
    const Vec3 world{5, -3, 8};
    for (const Case& k : cases) {
        Tree t;
        std::vector<std::pair<PlainPose, std::uint32_t>> before;
        std::vector<std::unique_ptr<CountingWatcher>> watchers;
        for (engine::Transform* x : t.all()) {
            (void)x->position();
            // Taken after the position has been read, so the pose is kept and the next change has
            // something to make out of date.
            before.emplace_back(Plain(*x), x->changeCount());
            watchers.push_back(std::make_unique<CountingWatcher>(*x));
        }
        const std::vector<engine::Transform*> was = t.all();
        k.change(t);
        for (std::size_t i = 0; i < was.size(); ++i) {
            // Asks all() again instead of using was, so that a pointer cleared by the case is seen
            // as null.
            engine::Transform* x = t.all()[i];
            if (!x) continue;  // destroyed by the case
            const std::string name = std::string(k.what) + ": " + x->gameObject().name.str();
            const PlainPose plain = Plain(*x);
            // Exact equality is meant: the kept pose has to come from the same operations in the
            // same order as Plain.
            EXPECT_EQ(x->position(), plain.position) << name;
            EXPECT_EQ(x->rotation(), plain.rotation) << name;
            EXPECT_EQ(x->lossyScale(), plain.scale) << name;
            EXPECT_EQ(x->TransformPoint(point), PlainPoint(*x, point)) << name;
            EXPECT_EQ(x->TransformPoint(Vec3(0)), plain.position) << name;
            EXPECT_LT(Distance(x->TransformPoint(x->InverseTransformPoint(world)), world), 1e-3f) << name;
            const engine::Mat4 m = x->localToWorld();
            // A matrix product rounds differently from the step-by-step walk, so this check needs
            // a tolerance, as the inverse does above.
            EXPECT_LT(Distance(Vec3(m * engine::Vec4(point, 1)), PlainPoint(*x, point)), 1e-4f) << name;
            const bool moved = plain.position != before[i].first.position ||
                               plain.rotation != before[i].first.rotation || plain.scale != before[i].first.scale;
            // Checks one direction: a moved pose must raise a new count and a notice. For poses
            // that stayed, nothing is asserted here.
            if (moved) {
                EXPECT_NE(x->changeCount(), before[i].second) << name << " moved unnoticed";
                EXPECT_GT(watchers[i]->told, 0) << name << " moved without telling its watcher";
            }
        }
        // watchers is declared after the tree and is destroyed before it, so without this the
        // transforms would still point at dead watchers while the engine shuts down.
        for (std::size_t i = 0; i < was.size(); ++i)
            if (engine::Transform* x = t.all()[i]) x->RemoveWatcher(*watchers[i]);
    }
}

// One notice per change after a read: a run of writes with no read between tells once.
TEST(Transform, WatchersAreToldOncePerChangeAfterARead) {
    engine::Engine e;
    auto& root = e.CreateObject("Root")->transform();
    auto& child = e.CreateObject("Child", &root)->transform();
    // Two watchers on one transform show that each is told, and the one on the root shows which
    // moves stay below it.
    CountingWatcher first(child), second(child), above(root);
    (void)child.position();
    // Moves the child as well, so all three watchers are told here. The next two writes find the
    // poses already out of date and tell nobody again.
    root.SetLocalPosition({1, 0, 0});
    root.SetLocalPosition({2, 0, 0});
    child.SetLocalScale(Vec3(2));
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 1);
    EXPECT_EQ(above.told, 1);
    (void)child.position();
    // The read before it made the child's pose current, so this write brings a new notice.
    child.SetLocalPosition({0, 1, 0});
    EXPECT_EQ(first.told, 2);
    EXPECT_EQ(above.told, 1) << "a child's move is not its parent's";
    child.RemoveWatcher(first);
    (void)child.position();
    child.SetLocalPosition({0, 2, 0});
    // After its removal first stays at 2, while second goes on to 3.
    EXPECT_EQ(first.told, 2);
    EXPECT_EQ(second.told, 3);
    child.RemoveWatcher(second);
    root.RemoveWatcher(above);
}

TEST(Transform, ChangeCountStaysPutWhileNothingAboveChanges) {
    engine::Engine e;
    auto& root = e.CreateObject("Root")->transform();
    auto& child = e.CreateObject("Child", &root)->transform();
    auto& other = e.CreateObject("Other")->transform();
    // The count is an opaque stamp: the test compares it for same or different and does not rely
    // on its size or step.
    const std::uint32_t count = child.changeCount();
    other.SetLocalPosition({1, 0, 0});
    root.SetLocalPosition(root.localPosition());  // the same bits: no change
    // Order among siblings is no part of the pose, so this must leave the count alone.
    child.SetAsFirstSibling();
    (void)child.position();
    EXPECT_EQ(child.changeCount(), count);
    // The child's own local values stay the same, yet its world pose moves with the parent and its
    // count has to show that.
    root.SetLocalPosition({0, 1, 0});
    EXPECT_NE(child.changeCount(), count);
}
