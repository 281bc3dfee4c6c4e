/*
 * Keeps a rigid body simulation of colliders in Bullet and answers ray, overlap and nearest point
 * queries about it. A collider lives in a slot reached by an index and generation handle; its
 * Bullet body carries the slot index, and its layer, trigger and body bits are packed into one
 * number that broadphase filters, queries and event collection read. A change of shape, layer,
 * trigger or body kind takes the body out of the world and puts it back. Step simulates once, then
 * compares the touching pairs with the previous step's to raise events.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/ShapeQueries.h"

namespace engine {

namespace {

// Bits of btCollisionObject::getUserIndex2(), also kept as its broadphase proxy's filter group
// (unused by the library while an overlap filter is set), so broadphase filters and query
// callbacks decide from the proxy without reading the object.
constexpr int kLayerBits = 0x1F;
// The flags sit above the five layer bits, so a layer (0..31) cannot run into them. A dynamic,
// non-trigger collider on layer 2 packs to 2 + 64 + 128 = 194.
constexpr int kTriggerBit = 1 << 5;
constexpr int kBodyBit = 1 << 6;     // a rigid body is attached (kinematic or dynamic)
constexpr int kDynamicBit = 1 << 7;  // ... and it is not kinematic

// Default margin of convex shapes in the library; boxes thinner than twice this get a smaller
// one so their inner core stays positive.
constexpr float kBoxMargin = 0.04f;
// A contact pair counts as touching while its closest manifold point is nearer than this;
// resting bodies hover around zero, so a little slack keeps begin/end from flickering.
constexpr float kContactTouchDistance = 0.01f;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 ToVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
// The component orders differ: the library's constructor takes x, y, z, w while Quat takes w
// first. Swapping them would give a different rotation without any error.
Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

bool Finite(float f) { return std::isfinite(f); }
bool Finite(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
// A rotation the library can normalize.
bool UsableRotation(const Quat& q) {
    // The length test keeps normalize from dividing by something close to zero, so SetPose and
    // collider creation check this before they call ToBt.
    return Finite(q.w) && Finite(q.x) && Finite(q.y) && Finite(q.z) && glm::length(q) >= 1e-6f;
}

// Callers may pass a rotation of another length than one; it is normalized here. It must already
// have passed UsableRotation.
btTransform ToBt(const PhysicsPose& pose) {
    Quat q = glm::normalize(pose.rotation);
    return btTransform(ToBt(q), ToBt(pose.position));
}

PhysicsPose ToPose(const btTransform& t) {
    return PhysicsPose{ToVec(t.getOrigin()), ToQuat(t.getRotation())};
}

std::string Describe(const Vec3& v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

// Four points that span a solid, or false when the set is flat, thin or tiny.
bool SpansVolume(const std::vector<Vec3>& points) {
    // Expects at least one point, all finite; DescribeProblem checks for four finite points first.
    // Works up from a point to a line, a plane and a solid, and gives up as soon as one extent is
    // under this span. For (0,0,0), (1,0,0), (0,1,0), (0,0,1) the three extents are each 1, so it
    // passes; with the last point left at z = 0 the third extent is 0 and it fails.
    constexpr float kMinSpan = 1e-4f;
    const Vec3 p0 = points[0];
    auto farthest = [&](auto&& distance) {
        // Starts below any distance, so the first point is taken even when its distance is 0; ties
        // keep the earlier point.
        float best = -1.0f;
        Vec3 at = p0;
        for (const Vec3& p : points) {
            float d = distance(p);
            if (d > best) {
                best = d;
                at = p;
            }
        }
        return std::pair{at, best};
    };
    auto [p1, d1] = farthest([&](const Vec3& p) { return glm::length(p - p0); });
    if (d1 < kMinSpan) return false;
    // p1 is at least kMinSpan away from p0 here, so the normalize has a real length to divide by.
    const Vec3 axis = glm::normalize(p1 - p0);
    auto [p2, d2] = farthest([&](const Vec3& p) {
        Vec3 r = p - p0;
        // Length of what is left of r once its part along the axis is removed: the distance from
        // the line through p0 and p1.
        return glm::length(r - axis * glm::dot(r, axis));
    });
    if (d2 < kMinSpan) return false;
    // p2 lies off the line by now, so the cross product is not zero and gives the plane's normal.
    const Vec3 n = glm::normalize(glm::cross(p1 - p0, p2 - p0));
    auto [p3, d3] = farthest([&](const Vec3& p) { return std::abs(glm::dot(p - p0, n)); });
    (void)p3;
    return d3 >= kMinSpan;
}

// Expects a shape that DescribeProblem accepted. The caller owns the result and must keep it alive
// as long as a body points to it.
std::unique_ptr<btCollisionShape> BuildShape(const ShapeDef& def) {
    switch (def.kind) {
    case ColliderShape::Box: {
        auto box = std::make_unique<btBoxShape>(ToBt(def.halfExtents));
        float smallest = std::min({def.halfExtents.x, def.halfExtents.y, def.halfExtents.z});
        // A half extent of 0.5 keeps the 0.04 margin; a half extent of 0.05 gets 0.025, which
        // leaves a core of 0.025. The switch between the two comes at a half extent of 0.08.
        box->setMargin(std::min(kBoxMargin, smallest * 0.5f));
        return box;
    }
    case ColliderShape::Sphere:
        return std::make_unique<btSphereShape>(def.radius);
    case ColliderShape::Capsule:
        // The library's capsule height is the distance between the cap centres.
        return std::make_unique<btCapsuleShape>(def.radius, def.height - 2.0f * def.radius);
    case ColliderShape::ConvexMesh: {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which would otherwise run for each point
        // added; the call after the loop does it once.
        for (const Vec3& p : def.points) hull->addPoint(ToBt(p), false);
        hull->recalcLocalAabb();
        hull->optimizeConvexHull();
        hull->setMargin(kConvexMeshMargin);
        return hull;
    }
    }
    return nullptr;
}

// The world's own record of a collider, not the component class of the same name. It stays at one
// heap address while its slot vector grows, so references to it survive new colliders.
struct Collider {
    std::uint64_t serial = 0;  // creation order, for stable event and query ordering
    ShapeDef shapeDef;
    // Declared before the body, so it is destroyed after it: the body holds a plain pointer to
    // this shape.
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> object;
    int layer = 0;
    bool isTrigger = false;
    bool hasBody = false;
    // The settings as given, before any clamping for the library. They are kept while the body is
    // kinematic, so that ApplyBodyState can restore mass and the rest when it turns dynamic.
    RigidbodyDef body;
    void* userPointer = nullptr;
    std::uint64_t userId = 0;

    bool IsDynamic() const { return hasBody && !body.isKinematic; }
    // Must be written to the world again after layer, isTrigger, hasBody or isKinematic change,
    // which Insert does; until then filters and queries go by the old value. A kinematic trigger
    // on layer 3 gives 3 + 32 + 64 = 99.
    int Bits() const {
        return (layer & kLayerBits) | (isTrigger ? kTriggerBit : 0) | (hasBody ? kBodyBit : 0) |
               (IsDynamic() ? kDynamicBit : 0);
    }
};

// A place that is reused after its collider goes. The generation moves on at each destroy, so
// handles given out earlier for the same index no longer match; a free slot has a null collider.
struct Slot {
    std::uint32_t generation = 1;
    std::unique_ptr<Collider> collider;
};

// Drops pairs the layer matrix forbids, and pairs of two colliders without bodies (nothing
// can change between them, and a level has many such overlaps).
struct LayerFilter final : btOverlapFilterCallback {
    const std::array<std::uint32_t, kLayerCount>* matrix = nullptr;

    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const int ba = p0->m_collisionFilterGroup;
        const int bb = p1->m_collisionFilterGroup;
        // The test is on either side having a body, so a body against a static collider gets
        // through, while two static colliders, triggers included, do not form a pair.
        if (((ba | bb) & kBodyBit) == 0) return false;
        // One lookup is enough because SetLayerCollision keeps the matrix symmetric. With layers 2
        // and 5, bit 5 of row 2 is read.
        return ((*matrix)[ba & kLayerBits] >> (bb & kLayerBits)) & 1u;
    }
};

bool QueryAccepts(const btBroadphaseProxy* proxy, std::uint32_t layerMask, bool hitTriggers) {
    const int bits = proxy->m_collisionFilterGroup;
    if (bits < 0) return false;  // not one of ours (a query's own probe)
    if (!hitTriggers && (bits & kTriggerBit)) return false;
    // Bit n of the mask stands for layer n: a mask of 4 accepts layer 2 alone.
    return (layerMask >> (bits & kLayerBits)) & 1u;
}

// A touching pair as remembered from step to step. It is ordered by serials, not by handles, since
// slot indices are reused and would not give creation order.
struct PairState {
    std::uint64_t serialA = 0, serialB = 0;
    ColliderHandle a, b;
    // The deepest contact when the pair began, carried while it lasts (its end reports it too).
    Vec3 point{0.0f}, normal{0.0f}, relativeVelocity{0.0f};

    bool operator<(const PairState& o) const {
        return serialA != o.serialA ? serialA < o.serialA : serialB < o.serialB;
    }
};

// A touching pair as a step finds it: small, so that ordering a step's pairs moves little; the
// manifold is read again only for a pair that was not touching before.
struct FoundPair {
    std::uint64_t serialA = 0, serialB = 0;
    const btPersistentManifold* manifold = nullptr;
    std::int32_t deepest = 0;
    bool swap = false;  // body1 is side a

    bool operator<(const FoundPair& o) const {
        return serialA != o.serialA ? serialA < o.serialA : serialB < o.serialB;
    }
    // The comparisons between the two pair types let CollectEvents walk a sorted list of found
    // pairs against a sorted list of remembered ones without converting either.
    bool operator<(const PairState& o) const {
        return serialA != o.serialA ? serialA < o.serialA : serialB < o.serialB;
    }
    friend bool operator<(const PairState& p, const FoundPair& o) {
        return p.serialA != o.serialA ? p.serialA < o.serialA : p.serialB < o.serialB;
    }
};

}  // namespace

// Member order matters here: the world is built from the configuration, dispatcher, broadphase and
// solver, so they come before it and are destroyed after it.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerFilter filter;
    std::array<std::uint32_t, kLayerCount> matrix;

    std::vector<Slot> slots;
    // Each slot's collider's serial, beside the slots so that ordering pairs reads no collider.
    std::vector<std::uint64_t> serials;
    std::vector<std::uint32_t> freeSlots;
    std::size_t liveCount = 0;
    std::uint64_t nextSerial = 1;
    // Moves on when a collider is created or destroyed and when a body is attached, detached or
    // switched between kinematic and dynamic, so a caller can tell whether a list of dynamic
    // colliders it kept is still current.
    std::uint64_t bodiesVersion = 0;

    std::vector<PairState> triggerPairs;  // sorted
    std::vector<PairState> contactPairs;  // sorted
    std::vector<PairState> spareTriggerPairs, spareContactPairs;  // the step before's, for reuse
    std::vector<FoundPair> foundTriggers, foundContacts;
    // The step before's, as found (in the library's manifold order): a step that finds the
    // same pairs in the same order changes no touching state and needs no sorting.
    std::vector<FoundPair> lastTriggers, lastContacts;
    std::vector<FoundPair> sortedTriggers, sortedContacts;
    std::vector<PhysicsEvent> events;
    // Gathered while manifolds are read and emptied at both exits of CollectEvents, since the
    // points are still needed for new pairs.
    std::vector<btPersistentManifold*> triggerManifolds;  // cleared once the step's pairs are read

    Impl() {
        // Each layer starts out colliding with each layer, itself included; SetLayerCollision
        // takes bits away.
        matrix.fill(kAllLayers);
        filter.matrix = &matrix;
        // The callback must be in place before the first body is added, because pairs are filtered
        // as they are formed.
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Static colliders only move through SetPose, which refreshes their bounds itself.
        world.setForceUpdateAllAabbs(false);
    }

    // The slots are declared after the world and so are destroyed before it. Taking the bodies out
    // here keeps the world from holding pointers to bodies that are already gone.
    ~Impl() {
        for (Slot& s : slots)
            if (s.collider) world.removeRigidBody(s.collider->object.get());
    }

    // The single check on a handle: null for an index out of range, an older generation or an
    // empty slot. The public methods go through it and turn null into false, nullopt or a default
    // value.
    Collider* Get(ColliderHandle h) {
        if (h.index >= slots.size()) return nullptr;
        Slot& s = slots[h.index];
        if (s.generation != h.generation || !s.collider) return nullptr;
        return s.collider.get();
    }
    const Collider* Get(ColliderHandle h) const { return const_cast<Impl*>(this)->Get(h); }

    // Works for bodies that are in the world, whose user index is their slot. The generation is
    // the slot's current one, so the handle is valid until that collider is destroyed.
    ColliderHandle HandleOf(const btCollisionObject* obj) const {
        auto index = static_cast<std::uint32_t>(obj->getUserIndex());
        return ColliderHandle{index, slots[index].generation};
    }
    // Does no checking: the object must belong to a live collider. The probe of OverlapSphere has
    // no slot and must not be passed.
    const Collider& ColliderOf(const btCollisionObject* obj) const {
        return *slots[static_cast<std::size_t>(obj->getUserIndex())].collider;
    }

    // Puts the object (back) into the world so the broadphase re-filters its pairs under the
    // collider's current layer, trigger and body state.
    void Insert(Collider& c) {
        btRigidBody* rb = c.object.get();
        // The same bits go to two places: the body, which CollectEvents reads, and the broadphase
        // proxy, which the pair filter and queries read. They have to agree.
        rb->setUserIndex2(c.Bits());
        world.addRigidBody(rb, c.Bits(), btBroadphaseProxy::AllFilter);
        // Adding a body can hand it the world's gravity, so one that opted out has it set back to
        // zero.
        if (c.hasBody && !c.body.useGravity) rb->setGravity(btVector3(0, 0, 0));
    }
    void Reinsert(Collider& c) {
        // Removal drops the library's pairs and contact points for the body, but not the
        // remembered touching pairs. A pair found touching again in the next step therefore raises
        // no second enter, and one now filtered out raises its exit.
        world.removeRigidBody(c.object.get());
        Insert(c);
    }

    // Sets mass, flags and factors on the library body from the collider's state.
    void ApplyBodyState(Collider& c) {
        // Call it with the body out of the world when the change is between static, kinematic and
        // dynamic, because the library sorts bodies into moving and static ones when they are
        // added. Changes that leave the kind alone, such as gravity, may be applied in place. For
        // a dynamic body it also wakes it.
        btRigidBody* rb = c.object.get();
        // Clears the flags this method decides and leaves the others as they are, so a collider
        // that stops being a trigger gets its contact response back.
        int flags = rb->getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (!c.hasBody) {
            rb->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            rb->setCollisionFlags(flags);
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
            // Forced, because the ordinary setter does not leave the state that kinematic bodies
            // are given below.
            rb->forceActivationState(ISLAND_SLEEPING);
        } else if (c.body.isKinematic) {
            // A mass of zero makes the library mark the body static. Writing the flags afterwards
            // replaces that mark with the kinematic one, so the order of these calls matters.
            rb->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            rb->setCollisionFlags(flags);
            // A kinematic body is moved by SetPose and must not fall asleep, or the step would
            // stop deriving its velocity.
            rb->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            btVector3 inertia(0, 0, 0);
            // Inertia depends on both shape and mass, which is why SetShape comes back through
            // here and SetMass repeats this calculation.
            c.shape->calculateLocalInertia(c.body.mass, inertia);
            rb->setMassProps(c.body.mass, inertia);
            rb->setCollisionFlags(flags);
            // Forced for the same reason as above: the body may have been kinematic, with
            // deactivation disabled. The activate call then restarts its sleep timer.
            rb->forceActivationState(ACTIVE_TAG);
            rb->activate(true);
        }
        // Turns the local inertia just set into world space for the body's present rotation; the
        // solver reads the world space one.
        rb->updateInertiaTensor();
        if (c.hasBody) {
            const auto& b = c.body;
            // Validation allows a drag above 1 but the library's damping ends there: a drag of 3
            // acts as 1, while the stored setting stays 3.
            rb->setDamping(std::clamp(b.drag, 0.0f, 1.0f), std::clamp(b.angularDrag, 0.0f, 1.0f));
            // A factor of 0 on an axis cancels movement along it. freezePosition of {false, true,
            // false} gives (1, 0, 1), which holds the body's y against forces and contacts.
            rb->setLinearFactor(btVector3(b.freezePosition[0] ? 0 : 1, b.freezePosition[1] ? 0 : 1,
                                          b.freezePosition[2] ? 0 : 1));
            rb->setAngularFactor(btVector3(b.freezeRotation[0] ? 0 : 1, b.freezeRotation[1] ? 0 : 1,
                                           b.freezeRotation[2] ? 0 : 1));
            int bodyFlags = rb->getFlags();
            if (b.useGravity) {
                // The flag decides whether later changes of world gravity reach this body, and the
                // setGravity call below decides what acts on it now; both have to be set together.
                bodyFlags &= ~BT_DISABLE_WORLD_GRAVITY;
            } else {
                bodyFlags |= BT_DISABLE_WORLD_GRAVITY;
            }
            rb->setFlags(bodyFlags);
            // Must come after the mass is set, because the library turns this acceleration into a
            // force using the body's mass.
            rb->setGravity(b.useGravity ? world.getGravity() : btVector3(0, 0, 0));
        }
    }

    // Null for a stale handle and for static and kinematic colliders. The force and velocity
    // setters rely on it, so on those colliders they return false and change nothing.
    btRigidBody* Dynamic(ColliderHandle h) {
        Collider* c = Get(h);
        return c && c->IsDynamic() ? c->object.get() : nullptr;
    }

    void CollectEvents();
};

// --- ShapeDef -------------------------------------------------------------------------------

ShapeDef ShapeDef::Box(const Vec3& halfExtents) {
    ShapeDef s;
    s.kind = ColliderShape::Box;
    s.halfExtents = halfExtents;
    return s;
}
ShapeDef ShapeDef::Sphere(float radius) {
    ShapeDef s;
    s.kind = ColliderShape::Sphere;
    s.radius = radius;
    return s;
}
ShapeDef ShapeDef::Capsule(float radius, float height) {
    ShapeDef s;
    s.kind = ColliderShape::Capsule;
    s.radius = radius;
    s.height = height;
    return s;
}
ShapeDef ShapeDef::ConvexMesh(std::vector<Vec3> points) {
    ShapeDef s;
    s.kind = ColliderShape::ConvexMesh;
    s.points = std::move(points);
    return s;
}

// --- Validation -----------------------------------------------------------------------------

std::string PhysicsWorld::DescribeProblem(const ShapeDef& shape) {
    // An empty string means the shape is usable. The finite tests come first because a NaN is
    // neither above nor below zero and would pass a plain comparison.
    switch (shape.kind) {
    case ColliderShape::Box:
        if (!Finite(shape.halfExtents) || shape.halfExtents.x <= 0 || shape.halfExtents.y <= 0 ||
            shape.halfExtents.z <= 0)
            return "box half extents must be positive, got " + Describe(shape.halfExtents);
        return "";
    case ColliderShape::Sphere:
        if (!Finite(shape.radius) || shape.radius <= 0)
            return "sphere radius must be positive, got " + std::to_string(shape.radius);
        return "";
    case ColliderShape::Capsule:
        if (!Finite(shape.radius) || shape.radius <= 0)
            return "capsule radius must be positive, got " + std::to_string(shape.radius);
        // A height equal to the diameter is accepted and gives two caps with no cylinder between
        // them. With radius 0.5 the least height is 1.
        if (!Finite(shape.height) || shape.height < 2.0f * shape.radius)
            return "capsule height " + std::to_string(shape.height) +
                   " is less than its diameter " + std::to_string(2.0f * shape.radius);
        return "";
    case ColliderShape::ConvexMesh:
        if (shape.points.size() < 4)
            return "convex mesh needs at least 4 points, got " + std::to_string(shape.points.size());
        for (std::size_t i = 0; i < shape.points.size(); ++i)
            if (!Finite(shape.points[i]))
                return "convex mesh point " + std::to_string(i) + " is not a finite number";
        // Runs last since it needs points that exist and are finite.
        if (!SpansVolume(shape.points)) return "convex mesh points are flat or coincide (no volume)";
        return "";
    }
    return "unknown collider shape";
}

std::string PhysicsWorld::DescribeProblem(const ColliderDef& def) {
    // The first problem found is the one reported: shape, then layer, position and rotation.
    if (std::string shape = DescribeProblem(def.shape); !shape.empty()) return shape;
    if (def.layer < 0 || def.layer >= kLayerCount)
        return "layer " + std::to_string(def.layer) + " is outside 0..31";
    if (!Finite(def.pose.position))
        return "position " + Describe(def.pose.position) + " is not finite";
    if (!UsableRotation(def.pose.rotation))
        return "rotation is not a finite, non-zero quaternion";
    return "";
}

std::string PhysicsWorld::DescribeProblem(const RigidbodyDef& body) {
    // A kinematic body may have a mass of zero or less, as its mass is not used. SetKinematic
    // checks the mass again before it makes such a body dynamic.
    if (!Finite(body.mass) || (!body.isKinematic && body.mass <= 0))
        return "mass must be positive, got " + std::to_string(body.mass);
    if (!Finite(body.drag) || body.drag < 0) return "drag must not be negative";
    if (!Finite(body.angularDrag) || body.angularDrag < 0) return "angular drag must not be negative";
    if (!Finite(body.velocity) || !Finite(body.angularVelocity)) return "velocity is not finite";
    return "";
}

// --- Colliders ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Makes a static collider; AttachBody gives it a body afterwards. On a bad definition it returns
// an empty handle, fills in the error if one is asked for and leaves the world untouched.
ColliderHandle PhysicsWorld::CreateCollider(const ColliderDef& def, std::string* error) {
    if (std::string problem = DescribeProblem(def); !problem.empty()) {
        if (error) *error = std::move(problem);
        return {};
    }
    auto c = std::make_unique<Collider>();
    // Serials grow and are not reused, so ordering by them is creation order even when a slot is
    // taken over by a newer collider.
    c->serial = impl_->nextSerial++;
    c->shapeDef = def.shape;
    c->shape = BuildShape(def.shape);
    c->layer = def.layer;
    c->isTrigger = def.isTrigger;
    c->userPointer = def.userPointer;
    c->userId = def.userId;
    // Mass 0 starts it as static, and the null motion state means that poses are read and written
    // on the body itself.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c->shape.get());
    info.m_startWorldTransform = ToBt(def.pose);
    c->object = std::make_unique<btRigidBody>(info);

    std::uint32_t index;
    if (!impl_->freeSlots.empty()) {
        // The slot freed last is used first; its generation was already moved on by
        // DestroyCollider.
        index = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(impl_->slots.size());
        impl_->slots.emplace_back();
        impl_->serials.emplace_back();
    }
    impl_->serials[index] = c->serial;
    // Taken after the slots may have grown, since growing moves them and would leave an earlier
    // reference dangling.
    Slot& slot = impl_->slots[index];
    c->object->setUserIndex(static_cast<int>(index));
    // Flags and mass have to be settled before Insert, which is when the library looks at them to
    // file the body.
    impl_->ApplyBodyState(*c);
    slot.collider = std::move(c);
    impl_->Insert(*slot.collider);
    ++impl_->liveCount;
    ++impl_->bodiesVersion;
    // The generation makes this handle differ from those of earlier colliders in the same slot.
    return ColliderHandle{index, slot.generation};
}

bool PhysicsWorld::DestroyCollider(ColliderHandle h) {
    Collider* c = impl_->Get(h);
    if (!c) return false;
    impl_->world.removeRigidBody(c->object.get());
    // Drops the pairs the collider was touching, so no exit event is raised for it later. Code
    // that tracks who is inside a trigger has to deal with destruction itself.
    auto involves = [&](const PairState& p) { return p.a == h || p.b == h; };
    std::erase_if(impl_->triggerPairs, involves);
    std::erase_if(impl_->contactPairs, involves);
    Slot& slot = impl_->slots[h.index];
    slot.collider.reset();
    // From here on copies of the handle are stale, including those in the events of the last step.
    ++slot.generation;
    impl_->freeSlots.push_back(h.index);
    --impl_->liveCount;
    ++impl_->bodiesVersion;
    return true;
}

bool PhysicsWorld::IsValid(ColliderHandle h) const { return impl_->Get(h) != nullptr; }
std::size_t PhysicsWorld::ColliderCount() const { return impl_->liveCount; }

// Moves the collider at once, without sweeping through what lies between. Returns false and leaves
// the pose alone for a stale handle, a position that is not finite or an unusable rotation.
bool PhysicsWorld::SetPose(ColliderHandle h, const PhysicsPose& pose) {
    Collider* c = impl_->Get(h);
    if (!c) return false;
    if (!Finite(pose.position) || !UsableRotation(pose.rotation)) return false;
    btRigidBody* rb = c->object.get();
    btTransform t = ToBt(pose);
    rb->setWorldTransform(t);
    // A kinematic body keeps its previous pose as the interpolation pose: the step derives
    // the body's velocity from the difference, so it pushes what it moves into.
    if (!(c->hasBody && c->body.isKinematic)) rb->setInterpolationWorldTransform(t);
    // A sleeping body is not simulated, so without this it would hang at its new place until
    // something else woke it.
    if (c->IsDynamic()) rb->activate(true);
    // Queries made before the next step find candidates by these bounds, and the world does not
    // refresh resting bodies itself.
    impl_->world.updateSingleAabb(rb);
    return true;
}

std::optional<PhysicsPose> PhysicsWorld::GetPose(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    if (!c) return std::nullopt;
    // The simulated pose after the last step or SetPose, with its rotation normalized, so it may
    // differ slightly from the quaternion that was passed in.
    return ToPose(c->object->getWorldTransform());
}

bool PhysicsWorld::SetShape(ColliderHandle h, const ShapeDef& shape, std::string* error) {
    Collider* c = impl_->Get(h);
    if (!c) {
        if (error) *error = "stale collider handle";
        return false;
    }
    // Checked before anything is touched: a rejected shape leaves the old one in place.
    if (std::string problem = DescribeProblem(shape); !problem.empty()) {
        if (error) *error = std::move(problem);
        return false;
    }
    // The body has to be out of the world while its shape is replaced. The old shape is freed by
    // the assignment below, and its pairs and contact points must not outlive it.
    impl_->world.removeRigidBody(c->object.get());
    c->shapeDef = shape;
    c->shape = BuildShape(shape);
    c->object->setCollisionShape(c->shape.get());
    // Recomputes the inertia for the new shape, and wakes a dynamic body so that it settles
    // against what it now touches or no longer touches.
    impl_->ApplyBodyState(*c);
    impl_->Insert(*c);
    return true;
}

std::optional<ShapeDef> PhysicsWorld::GetShape(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    if (!c) return std::nullopt;
    return c->shapeDef;
}

bool PhysicsWorld::SetLayer(ColliderHandle h, int layer) {
    Collider* c = impl_->Get(h);
    if (!c || layer < 0 || layer >= kLayerCount) return false;
    // Nothing to filter again; going on would throw away the body's contact points for no change.
    if (c->layer == layer) return true;
    c->layer = layer;
    impl_->Reinsert(*c);
    return true;
}

int PhysicsWorld::GetLayer(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c ? c->layer : -1;
}

bool PhysicsWorld::SetTrigger(ColliderHandle h, bool isTrigger) {
    Collider* c = impl_->Get(h);
    if (!c) return false;
    if (c->isTrigger == isTrigger) return true;
    c->isTrigger = isTrigger;
    // The pair filter does not look at the trigger flag, but queries read it from the proxy, so
    // the body is added again with new bits. Colliders that go on overlapping raise a contact end
    // and a trigger enter, or the reverse, in the next step.
    impl_->world.removeRigidBody(c->object.get());
    impl_->ApplyBodyState(*c);
    impl_->Insert(*c);
    return true;
}

bool PhysicsWorld::IsTrigger(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c && c->isTrigger;
}

void* PhysicsWorld::GetUserPointer(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c ? c->userPointer : nullptr;
}

std::uint64_t PhysicsWorld::GetUserId(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c ? c->userId : 0;
}

// --- Bodies ---------------------------------------------------------------------------------

bool PhysicsWorld::AttachBody(ColliderHandle h, const RigidbodyDef& def, std::string* error) {
    // Also used to replace the settings of a body already attached. Like SetShape it validates
    // first, so a failure changes nothing.
    Collider* c = impl_->Get(h);
    if (!c) {
        if (error) *error = "stale collider handle";
        return false;
    }
    if (std::string problem = DescribeProblem(def); !problem.empty()) {
        if (error) *error = std::move(problem);
        return false;
    }
    impl_->world.removeRigidBody(c->object.get());
    c->hasBody = true;
    c->body = def;
    ++impl_->bodiesVersion;
    impl_->ApplyBodyState(*c);
    btRigidBody* rb = c->object.get();
    // Lets the two poses agree, so that a kinematic body does not get a velocity from a difference
    // left over from earlier moves.
    rb->setInterpolationWorldTransform(rb->getWorldTransform());
    // A starting velocity applies to dynamic bodies alone; a kinematic body's velocity comes from
    // how its pose changes.
    if (!def.isKinematic) {
        rb->setLinearVelocity(ToBt(def.velocity));
        rb->setAngularVelocity(ToBt(def.angularVelocity));
    }
    impl_->Insert(*c);
    return true;
}

bool PhysicsWorld::DetachBody(ColliderHandle h) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody) return false;
    // The collider itself stays, now static: ApplyBodyState zeroes its mass and velocities, and
    // Insert clears its body bits. False when there was no body to remove.
    impl_->world.removeRigidBody(c->object.get());
    c->hasBody = false;
    c->body = RigidbodyDef{};
    ++impl_->bodiesVersion;
    impl_->ApplyBodyState(*c);
    impl_->Insert(*c);
    return true;
}

bool PhysicsWorld::HasBody(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c && c->hasBody;
}

bool PhysicsWorld::IsDynamic(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c && c->IsDynamic();
}

std::uint64_t PhysicsWorld::BodiesVersion() const { return impl_->bodiesVersion; }

bool PhysicsWorld::IsAsleep(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    // Static colliders are put in the same sleeping state by ApplyBodyState, so the dynamic test
    // is what keeps them from being reported as asleep.
    return c && c->IsDynamic() && c->object->getActivationState() == ISLAND_SLEEPING;
}

bool PhysicsWorld::SetMass(ColliderHandle h, float mass) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody || !Finite(mass) || mass <= 0) return false;
    // For a kinematic body the mass is stored and goes no further; it reaches the library when
    // SetKinematic turns the body dynamic.
    c->body.mass = mass;
    if (c->IsDynamic()) {
        btVector3 inertia(0, 0, 0);
        // A new mass with the old inertia would make the body turn as if it still had its former
        // weight.
        c->shape->calculateLocalInertia(mass, inertia);
        c->object->setMassProps(mass, inertia);
        c->object->updateInertiaTensor();
    }
    return true;
}

float PhysicsWorld::GetMass(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c && c->hasBody ? c->body.mass : 0.0f;
}

bool PhysicsWorld::SetKinematic(ColliderHandle h, bool isKinematic) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody) return false;
    if (c->body.isKinematic == isKinematic) return true;
    // Written as a negation so that NaN is refused too. It covers bodies attached as kinematic
    // with no usable mass, which would otherwise become immovable.
    if (!isKinematic && !(c->body.mass > 0)) return false;
    impl_->world.removeRigidBody(c->object.get());
    c->body.isKinematic = isKinematic;
    ++impl_->bodiesVersion;
    impl_->ApplyBodyState(*c);
    // As in AttachBody, the previous pose is brought up to the present one so that the change of
    // kind does not count as movement.
    c->object->setInterpolationWorldTransform(c->object->getWorldTransform());
    if (isKinematic) {
        // Stops the motion it had as a dynamic body. In the other direction the velocity is left
        // alone, so a moving platform that is released carries on.
        c->object->setLinearVelocity(btVector3(0, 0, 0));
        c->object->setAngularVelocity(btVector3(0, 0, 0));
    }
    impl_->Insert(*c);
    return true;
}

bool PhysicsWorld::SetUseGravity(ColliderHandle h, bool useGravity) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody) return false;
    c->body.useGravity = useGravity;
    // Gravity can be switched without taking the body out of the world, since its kind and filter
    // bits stay the same. A dynamic body is woken, so one at rest starts to fall or float.
    impl_->ApplyBodyState(*c);
    return true;
}

bool PhysicsWorld::SetDrag(ColliderHandle h, float drag, float angularDrag) {
    Collider* c = impl_->Get(h);
    // The negated comparisons reject NaN along with negative values.
    if (!c || !c->hasBody || !(drag >= 0) || !(angularDrag >= 0)) return false;
    c->body.drag = drag;
    c->body.angularDrag = angularDrag;
    // Capped at 1 for the library as in ApplyBodyState, while the stored settings keep the larger
    // numbers.
    c->object->setDamping(std::min(drag, 1.0f), std::min(angularDrag, 1.0f));
    return true;
}

bool PhysicsWorld::SetFreezeRotation(ColliderHandle h, std::array<bool, 3> frozen) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody) return false;
    c->body.freezeRotation = frozen;
    // Set on the body directly and also kept in the settings, because ApplyBodyState writes the
    // factors again from there after a change of shape, trigger or kind.
    c->object->setAngularFactor(btVector3(frozen[0] ? 0 : 1, frozen[1] ? 0 : 1, frozen[2] ? 0 : 1));
    return true;
}

bool PhysicsWorld::SetFreezePosition(ColliderHandle h, std::array<bool, 3> frozen) {
    Collider* c = impl_->Get(h);
    if (!c || !c->hasBody) return false;
    c->body.freezePosition = frozen;
    c->object->setLinearFactor(btVector3(frozen[0] ? 0 : 1, frozen[1] ? 0 : 1, frozen[2] ? 0 : 1));
    return true;
}

bool PhysicsWorld::SetVelocity(ColliderHandle h, const Vec3& velocity) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(velocity)) return false;
    rb->setLinearVelocity(ToBt(velocity));
    // The library does not move a sleeping body, whatever its velocity, so a new velocity needs
    // this to take effect.
    rb->activate(true);
    return true;
}

Vec3 PhysicsWorld::GetVelocity(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    // For a kinematic body this is what the step derived from its last pose change, and for a
    // collider without a body it is zero.
    return c && c->hasBody ? ToVec(c->object->getLinearVelocity()) : Vec3(0.0f);
}

bool PhysicsWorld::SetAngularVelocity(ColliderHandle h, const Vec3& angularVelocity) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(angularVelocity)) return false;
    rb->setAngularVelocity(ToBt(angularVelocity));
    rb->activate(true);
    return true;
}

Vec3 PhysicsWorld::GetAngularVelocity(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    return c && c->hasBody ? ToVec(c->object->getAngularVelocity()) : Vec3(0.0f);
}

// Force and Acceleration add up until the next step uses them; Impulse and VelocityChange alter
// the velocity at once. The two that ignore mass are multiplied by it because the library divides
// by it: a VelocityChange of 3 on a mass of 2 becomes an impulse of 6, which changes the velocity
// by 3.
bool PhysicsWorld::AddForce(ColliderHandle h, const Vec3& force, ForceMode mode) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(force)) return false;
    float mass = impl_->Get(h)->body.mass;
    switch (mode) {
    case ForceMode::Force: rb->applyCentralForce(ToBt(force)); break;
    case ForceMode::Acceleration: rb->applyCentralForce(ToBt(force * mass)); break;
    case ForceMode::Impulse: rb->applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange: rb->applyCentralImpulse(ToBt(force * mass)); break;
    }
    rb->activate(true);
    return true;
}

bool PhysicsWorld::AddForceAtPosition(ColliderHandle h, const Vec3& force, const Vec3& point,
                                      ForceMode mode) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(force) || !Finite(point)) return false;
    float mass = impl_->Get(h)->body.mass;
    // The library wants the offset from the centre of mass, not a world point. It adds the turning
    // effect from it, and an offset of zero acts like AddForce.
    btVector3 rel = ToBt(point) - rb->getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force: rb->applyForce(ToBt(force), rel); break;
    case ForceMode::Acceleration: rb->applyForce(ToBt(force * mass), rel); break;
    case ForceMode::Impulse: rb->applyImpulse(ToBt(force), rel); break;
    case ForceMode::VelocityChange: rb->applyImpulse(ToBt(force * mass), rel); break;
    }
    rb->activate(true);
    return true;
}

bool PhysicsWorld::AddImpulse(ColliderHandle h, const Vec3& impulse) {
    return AddForce(h, impulse, ForceMode::Impulse);
}

bool PhysicsWorld::AddImpulseAtPosition(ColliderHandle h, const Vec3& impulse, const Vec3& point) {
    return AddForceAtPosition(h, impulse, point, ForceMode::Impulse);
}

bool PhysicsWorld::AddAngularImpulse(ColliderHandle h, const Vec3& angularImpulse) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(angularImpulse)) return false;
    rb->applyTorqueImpulse(ToBt(angularImpulse));
    rb->activate(true);
    return true;
}

bool PhysicsWorld::AddExplosionForce(ColliderHandle h, float force, const Vec3& center,
                                     float radius, float upwardsModifier, ForceMode mode) {
    btRigidBody* rb = impl_->Dynamic(h);
    if (!rb || !Finite(force) || !Finite(center) || !Finite(radius) || !Finite(upwardsModifier))
        return false;
    // Distance is measured to the collider's surface, so a large body whose centre lies
    // outside the blast but whose side is inside it still gets pushed.
    Vec3 nearest = *ClosestPoint(h, center);
    // ClosestPoint has a value here, since Dynamic proved the handle live and the centre was
    // checked. A centre inside the collider gives distance 0 and so the full force.
    float distance = glm::length(nearest - center);
    float scale = 1.0f;
    // A radius of zero or less means no limit and no falloff. Otherwise the force falls in a
    // straight line: with radius 4 and distance 1 the scale is 0.75, so a force of 100 pushes with
    // 75, and from distance 4 on nothing is applied.
    if (radius > 0) {
        if (distance >= radius) return false;
        scale = 1.0f - distance / radius;
    }
    // Lowers the point the push seems to come from, which tilts the push upwards. The falloff
    // above still uses the real centre.
    Vec3 from = center - kUp * upwardsModifier;
    Vec3 toBody = ToVec(rb->getCenterOfMassPosition()) - from;
    float length = glm::length(toBody);
    // With the body's centre on the blast point there is no direction to normalize, so it goes
    // straight up.
    Vec3 direction = length > 1e-6f ? toBody / length : kUp;
    return AddForce(h, direction * (force * scale), mode);
}

// --- World ----------------------------------------------------------------------------------

void PhysicsWorld::SetGravity(const Vec3& gravity) {
    // The library hands the new gravity to every body that has not opted out.
    impl_->world.setGravity(ToBt(gravity));
}

Vec3 PhysicsWorld::GetGravity() const { return ToVec(impl_->world.getGravity()); }

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
    if (GetLayerCollision(a, b) == collide) return;
    auto& m = impl_->matrix;
    // Both rows are changed to keep the matrix symmetric, as the pair filter reads one of them.
    // For layers 2 and 5 that is bit 5 of row 2 and bit 2 of row 5; with a equal to b it is the
    // same bit twice.
    if (collide) {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    // Existing pairs were admitted under the old matrix: re-filter the colliders concerned.
    for (Slot& s : impl_->slots)
        if (s.collider && (s.collider->layer == a || s.collider->layer == b))
            impl_->Reinsert(*s.collider);
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (impl_->matrix[a] >> b) & 1u;
}

std::uint32_t PhysicsWorld::GetLayerCollisionMask(int layer) const {
    if (layer < 0 || layer >= kLayerCount) return 0;
    return impl_->matrix[layer];
}

void PhysicsWorld::Step(float fixedDt) {
    // Cleared before the time step is checked, so a rejected step leaves no events from the one
    // before to be handled twice.
    impl_->events.clear();
    if (!(fixedDt > 0) || !Finite(fixedDt)) return;
    // With no substeps allowed the library advances once by exactly fixedDt, without saving up
    // time or interpolating; the caller does the fixed stepping.
    impl_->world.stepSimulation(fixedDt, 0);
    impl_->CollectEvents();
}

void PhysicsWorld::Impl::CollectEvents() {
    // The last lists become the ones to compare with, and the older ones are emptied and refilled,
    // which keeps their memory in use.
    std::swap(foundTriggers, lastTriggers);
    std::swap(foundContacts, lastContacts);
    foundTriggers.clear();
    foundContacts.clear();
    triggerManifolds.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // Bounds that overlap get a manifold even when the shapes are apart; it then has no
        // points.
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const int bits0 = o0->getUserIndex2();
        const int bits1 = o1->getUserIndex2();
        const bool trigger = ((bits0 | bits1) & kTriggerBit) != 0;
        // Contacts count when at least one side is dynamic, so a kinematic body resting on static
        // ground raises nothing. Triggers also react to kinematic bodies.
        if (!trigger && ((bits0 | bits1) & kDynamicBit) == 0) continue;

        // The distance is negative when the shapes overlap, so the smallest is the deepest: of
        // 0.002, -0.01 and -0.003 it picks index 1.
        int deepest = 0;
        btScalar distance = m->getContactPoint(0).getDistance();
        for (int p = 1; p < points; ++p) {
            const btScalar d = m->getContactPoint(p).getDistance();
            if (d < distance) {
                distance = d;
                deepest = p;
            }
        }
        // Nothing is solved against a trigger's points, and kept ones can go stale (a point
        // from the face a body entered by stays "deep" while it leaves by another): start
        // each trigger pair afresh every step (once its point is read, below).
        if (trigger) triggerManifolds.push_back(m);
        // Triggers need real touch, a distance of 0 or less, while contacts are given the slack.
        // This comes after the manifold was noted above, so a trigger's points are dropped even
        // when it is not touching.
        if (distance > (trigger ? 0.0f : kContactTouchDistance)) continue;

        const std::uint64_t serial0 = serials[static_cast<std::size_t>(o0->getUserIndex())];
        const std::uint64_t serial1 = serials[static_cast<std::size_t>(o1->getUserIndex())];
        // The older collider is side a, whichever way round the library holds the pair. Without a
        // fixed order the same pair could look like an exit and an enter.
        bool swap = serial1 < serial0;
        const bool trigger0 = (bits0 & kTriggerBit) != 0, trigger1 = (bits1 & kTriggerBit) != 0;
        // When just one side is a trigger it becomes side a, whatever the serials. A trigger with
        // serial 9 and a crate with serial 4 are stored as (9, 4); two triggers keep the order by
        // age.
        if (trigger && trigger0 != trigger1) swap = trigger1;
        (trigger ? foundTriggers : foundContacts)
            .push_back(FoundPair{swap ? serial1 : serial0, swap ? serial0 : serial1, m, deepest, swap});
    }
    // Compares serials alone. The manifold pointers of the earlier step may no longer be valid and
    // are not followed.
    auto samePairs = [](const std::vector<FoundPair>& x, const std::vector<FoundPair>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const FoundPair& p, const FoundPair& q) {
            return p.serialA == q.serialA && p.serialB == q.serialB;
        });
    };
    // The remembered pairs are still right in this case, and Step has already emptied the events,
    // so nothing more is due. The same pairs found in another order take the longer way below and
    // also raise nothing.
    if (samePairs(foundTriggers, lastTriggers) && samePairs(foundContacts, lastContacts)) {
        for (btPersistentManifold* m : triggerManifolds) m->clearManifold();
        return;
    }
    // Sorted copies: the lists as found are compared with the next step's.
    sortedTriggers.assign(foundTriggers.begin(), foundTriggers.end());
    sortedContacts.assign(foundContacts.begin(), foundContacts.end());
    std::sort(sortedTriggers.begin(), sortedTriggers.end());
    std::sort(sortedContacts.begin(), sortedContacts.end());

    // This step's pairs against the last step's (both in order): one that was touching keeps
    // what it began with, a new one reads its deepest point and begins (enters).
    auto enters = [&](const std::vector<FoundPair>& found, const std::vector<PairState>& before,
                      std::vector<PairState>& now, PhysicsEventKind kind) {
        now.clear();
        // Both lists are sorted, so one index moving forward is enough. With (1,4) and (2,3)
        // before and (1,4) and (2,5) found, (1,4) is carried over, (2,3) is passed by and (2,5)
        // enters; exits then reports (2,3).
        std::size_t j = 0;
        for (const FoundPair& f : found) {
            const btCollisionObject* a = f.swap ? f.manifold->getBody1() : f.manifold->getBody0();
            const btCollisionObject* b = f.swap ? f.manifold->getBody0() : f.manifold->getBody1();
            PairState& s = now.emplace_back();
            s.serialA = f.serialA;
            s.serialB = f.serialB;
            s.a = HandleOf(a);
            s.b = HandleOf(b);
            while (j < before.size() && before[j] < f) ++j;
            // Neither is less than the other, so it is the same pair.
            if (j < before.size() && !(f < before[j])) {
                s.point = before[j].point;
                s.normal = before[j].normal;
                s.relativeVelocity = before[j].relativeVelocity;
                continue;
            }
            // The index found above still holds because no manifold has been emptied yet in this
            // pass.
            const btManifoldPoint& deep = f.manifold->getContactPoint(f.deepest);
            // The manifold's normal lies on body1 pointing towards body0.
            s.point = ToVec(f.swap ? deep.getPositionWorldOnA() : deep.getPositionWorldOnB());
            // Turned round on a swap so that the point lies on side b and the normal points
            // towards side a in either case.
            s.normal = ToVec(f.swap ? -deep.m_normalWorldOnB : deep.m_normalWorldOnB);
            // Linear velocity after the step was solved; the spin of a body at the contact point
            // is not included.
            auto velocity = [](const btCollisionObject* o) {
                const btRigidBody* rb = btRigidBody::upcast(o);
                return rb ? ToVec(rb->getLinearVelocity()) : Vec3(0.0f);
            };
            s.relativeVelocity = velocity(a) - velocity(b);
            events.push_back(PhysicsEvent{kind, s.a, s.b, s.point, s.normal, s.relativeVelocity});
        }
    };
    // ... and the last step's pairs missing from this step's end (exit).
    auto exits = [&](const std::vector<PairState>& before, const std::vector<PairState>& now,
                     PhysicsEventKind kind) {
        std::size_t j = 0;
        for (const PairState& p : before) {
            while (j < now.size() && now[j] < p) ++j;
            if (j < now.size() && !(p < now[j])) continue;
            // The pair has no manifold to read any more, or one that is no longer touching, so the
            // values from its beginning are reported.
            events.push_back(PhysicsEvent{kind, p.a, p.b, p.point, p.normal, p.relativeVelocity});
        }
    };
    // Filled in the lists of two steps ago (swapped in at the end), so a step allocates nothing.
    enters(sortedTriggers, triggerPairs, spareTriggerPairs, PhysicsEventKind::TriggerEnter);
    // Must follow the enters call, which fills the list of present pairs that this compares with.
    // The order of the four calls is the order in which the kinds appear in the events.
    exits(triggerPairs, spareTriggerPairs, PhysicsEventKind::TriggerExit);
    enters(sortedContacts, contactPairs, spareContactPairs, PhysicsEventKind::ContactBegin);
    exits(contactPairs, spareContactPairs, PhysicsEventKind::ContactEnd);
    for (btPersistentManifold* m : triggerManifolds) m->clearManifold();
    // The pairs of this step become the remembered ones; the old lists are kept as room for the
    // next step.
    std::swap(triggerPairs, spareTriggerPairs);
    std::swap(contactPairs, spareContactPairs);
}

// The list belongs to the world and is overwritten by the next Step, so copy what has to last
// longer.
const std::vector<PhysicsEvent>& PhysicsWorld::Events() const { return impl_->events; }

// State as of the last step, less the pairs of colliders destroyed since. Where one of the two is
// a trigger and the other is not, the trigger comes first.
std::vector<std::pair<ColliderHandle, ColliderHandle>> PhysicsWorld::TouchingTriggers() const {
    std::vector<std::pair<ColliderHandle, ColliderHandle>> out;
    out.reserve(impl_->triggerPairs.size());
    for (const PairState& p : impl_->triggerPairs) out.emplace_back(p.a, p.b);
    return out;
}

// --- Queries --------------------------------------------------------------------------------

namespace {

struct RayFilter : btCollisionWorld::RayResultCallback {
    std::uint32_t layerMask = kAllLayers;
    bool hitTriggers = true;

    // The library's default ray-versus-convex test is approximate: rays passing a few
    // centimetres beside a box edge report hits in the air. GJK is exact at a modest cost.
    RayFilter() { m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest; }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(proxy, layerMask, hitTriggers);
    }
};

struct RayHitRecord {
    const btCollisionObject* object;
    btVector3 normal;
    btScalar fraction;
};

// The library reports some normals in the object's own frame; those are turned by its rotation, as
// the callers expect world space.
btVector3 WorldNormal(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) {
    return normalInWorldSpace
               ? r.m_hitNormalLocal
               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
}

// Keeps the nearest hit. Lowering the closest fraction is also what lets WalkRay skip the parts of
// the trees beyond it.
struct ClosestRay final : RayFilter {
    btVector3 normal;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // A ray starting inside a shape reports it at fraction 0; such hits are not surfaces
        // the ray meets.
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = WorldNormal(r, normalInWorldSpace);
        return r.m_hitFraction;
    }
};

struct AllRays final : RayFilter {
    std::vector<RayHitRecord> hits;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Drops shapes the ray starts inside, as ClosestRay does, so both kinds of raycast agree
        // on what counts as a hit.
        if (r.m_hitFraction <= 0) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        hits.push_back({r.m_collisionObject, WorldNormal(r, normalInWorldSpace), r.m_hitFraction});
        return m_closestHitFraction;  // keep going: every hit is wanted
    }
};

// Gathers the objects the library's contact test finds touching the probe. It is used for convex
// meshes; the other shapes are added to the same list directly.
struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    std::uint32_t layerMask = kAllLayers;
    bool hitTriggers = true;
    std::vector<const btCollisionObject*> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(proxy, layerMask, hitTriggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // The narrow phase also reports points a little apart; only touching counts.
        if (cp.getDistance() > 0) return 0;
        // The library may pass the two objects in either order, so the probe is told apart by its
        // address.
        const btCollisionObject* other =
            w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
        // One object can report several points in a row. Repeats that get past this are removed in
        // OverlapSphere.
        if (found.empty() || found.back() != other) found.push_back(other);
        return 0;
    }
};

// A ray as the library wants it, or nothing for a zero or non-finite direction.
std::optional<std::pair<btVector3, btVector3>> RayEnds(const Vec3& origin, const Vec3& direction,
                                                       float maxDistance, float& length) {
    float dirLength = glm::length(direction);
    if (!Finite(origin) || !Finite(direction) || dirLength < 1e-9f || !(maxDistance > 0))
        return std::nullopt;
    // Gives back the length used, which turns hit fractions into distances: direction (0, 0, 2)
    // with a maximum of 10 ends 10 units away, and a fraction of 0.25 on it is 2.5 units. An
    // infinite maximum is cut to kMaxRayDistance.
    length = std::min(maxDistance, kMaxRayDistance);
    Vec3 to = origin + direction / dirLength * length;
    return std::pair{ToBt(origin), ToBt(to)};
}

// The library's convex test counts a ray passing within about a millimetre of a capsule as a
// hit, and the characters' aim and fire decisions were tuned against it (an exact capsule made
// the bot clear half as many levels): the closed form takes the same allowance.
constexpr float kCapsuleRaySlack = 1e-3f;

// Walks the broadphase's candidates along a ray. Boxes, spheres and capsules are tested in
// closed form in their own frame; anything else goes to the library's convex test.
struct RayCandidates final : btBroadphaseRayCallback {
    RayCandidates(const btVector3& from, const btVector3& to, RayFilter& result,
                  const std::vector<Slot>& slots)
        : from_(from), to_(to), result_(result), slots_(slots) {
        fromTrans_.setIdentity();
        fromTrans_.setOrigin(from);
        toTrans_.setIdentity();
        toTrans_.setOrigin(to);
        btVector3 dir = to - from;
        length_ = dir.length();
        // Relies on RayEnds having refused rays without a direction or length.
        dir /= length_;
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0 ? 1u : 0u;
        }
        m_lambda_max = dir.dot(to - from);
        dir_ = dir;
    }

    // Returning true goes on to the next candidate; false ends the whole walk, which happens when
    // no nearer hit is possible.
    bool process(const btBroadphaseProxy* proxy) override {
        if (result_.m_closestHitFraction == btScalar(0)) return false;
        if (!QueryAccepts(proxy, result_.layerMask, result_.hitTriggers)) return true;
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const ShapeDef& shape = slots_[static_cast<std::size_t>(obj->getUserIndex())].collider->shapeDef;
        const btTransform& pose = obj->getWorldTransform();
        // The ray is moved into the shape's frame, where boxes are axis aligned and capsules stand
        // upright at the origin. The transposed basis is the inverse rotation; lengths do not
        // change, so a local distance is also the world distance.
        const Vec3 origin = ToVec(pose.invXform(from_));
        const Vec3 direction = ToVec(pose.getBasis().transpose() * dir_);
        std::optional<shapes::LocalRayHit> hit;
        switch (shape.kind) {
        case ColliderShape::Box: hit = shapes::RayBox(origin, direction, length_, shape.halfExtents); break;
        case ColliderShape::Sphere: hit = shapes::RaySphere(origin, direction, length_, shape.radius); break;
        case ColliderShape::Capsule:
            // The last argument is half the distance between the cap centres: height 2 and radius
            // 0.5 give 0.5. The slack widens the radius and leaves this alone.
            hit = shapes::RayCapsule(origin, direction, length_, shape.radius + kCapsuleRaySlack,
                                     shape.height * 0.5f - shape.radius);
            break;
        default:
            // The library calls addSingleResult on the result itself, so nothing is left to do for
            // this shape here.
            btCollisionWorld::rayTestSingle(fromTrans_, toTrans_, obj, obj->getCollisionShape(), pose, result_);
            return true;
        }
        if (!hit) return true;
        const btScalar fraction = hit->distance / length_;
        // On a tie the collider met first stays. Since the fraction starts at 1, a surface exactly
        // at the ray's end does not count either.
        if (fraction >= result_.m_closestHitFraction) return true;
        btCollisionWorld::LocalRayResult r(obj, nullptr, pose.getBasis() * ToBt(hit->normal), fraction);
        result_.addSingleResult(r, true);
        return true;
    }

private:
    btVector3 from_, to_, dir_;
    btScalar length_ = 0;
    btTransform fromTrans_, toTrans_;
    // A reference to the caller's result: each hit added changes the fraction that both this class
    // and WalkRay read. The object is meant to live for one query.
    RayFilter& result_;
    const std::vector<Slot>& slots_;
};

// Walks both trees of the broadphase along the ray, nearer boxes first, and never beyond the
// closest hit found so far: a long shot that meets the first crate soon looks at little more.
// (The library's own walk keeps the whole length to the end.)
void WalkRay(btDbvtBroadphase& broadphase, const btVector3& from, const btVector3& to, RayFilter& result,
             RayCandidates& candidates) {
    btVector3 dir = to - from;
    const btScalar length = dir.length();
    dir /= length;
    btVector3 inv;
    // A ray that does not move along an axis gets a huge inverse. Starting between the box's two
    // planes the range is then practically unlimited, and starting outside them both values land
    // far on one side, so the box is missed.
    for (int i = 0; i < 3; ++i) inv[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    // Narrows the range of distances in which the ray is between each pair of planes; it misses
    // once the range is empty. For a box from 1 to 3 ahead, a limit of 2 leaves 1 to 2 and t is 1,
    // while a limit of 0.5 leaves nothing.
    auto entry = [&](const btDbvtVolume& v, btScalar limit, btScalar& t) {
        btScalar lo = 0, hi = limit;
        for (int i = 0; i < 3; ++i) {
            btScalar t0 = (v.Mins()[i] - from[i]) * inv[i];
            btScalar t1 = (v.Maxs()[i] - from[i]) * inv[i];
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            if (lo > hi) return false;
        }
        t = lo;
        return true;
    };
    struct Entry {
        const btDbvtNode* node;
        btScalar t;
    };
    // Depth first, so the stack holds about one entry per level: a tree of a few thousand
    // leaves fits the buffer on the call's own stack, and a deeper one spills to the heap.
    struct Stack {
        Entry local[96];
        std::vector<Entry> spilled;
        std::size_t size = 0;
        void push_back(const Entry& e) {
            if (size < std::size(local)) {
                local[size++] = e;
                return;
            }
            spilled.push_back(e);
            ++size;
        }
        Entry pop() {
            // Entries past the buffer are the newest, so they come off first. The 97th push goes
            // to the spilled list and makes the size 97; the next pop lowers it to 96, which is
            // not below the buffer's 96, and takes it from there.
            --size;
            if (size < std::size(local)) return local[size];
            const Entry e = spilled.back();
            spilled.pop_back();
            return e;
        }
    } stack;
    // The broadphase keeps recently moved and resting objects in separate trees, so both roots are
    // put on the stack.
    for (const btDbvt& tree : broadphase.m_sets) {
        btScalar t = 0;
        if (tree.m_root && entry(tree.m_root->volume, length, t)) stack.push_back({tree.m_root, t});
    }
    while (stack.size > 0) {
        const Entry e = stack.pop();
        const btScalar limit = result.m_closestHitFraction * length;
        // Checked again because a nearer hit may have been found after this entry was pushed.
        if (e.t > limit) continue;
        if (e.node->isleaf()) {
            // A leaf carries the proxy of one collider; a false answer means that no later
            // candidate can matter.
            if (!candidates.process(static_cast<const btBroadphaseProxy*>(e.node->data))) return;
            continue;
        }
        btScalar t0 = 0, t1 = 0;
        const bool in0 = entry(e.node->childs[0]->volume, limit, t0);
        const bool in1 = entry(e.node->childs[1]->volume, limit, t1);
        // The nearer child goes on top of the stack.
        if (in0 && in1) {
            if (t0 <= t1) {
                stack.push_back({e.node->childs[1], t1});
                stack.push_back({e.node->childs[0], t0});
            } else {
                stack.push_back({e.node->childs[0], t0});
                stack.push_back({e.node->childs[1], t1});
            }
        } else if (in0) {
            stack.push_back({e.node->childs[0], t0});
        } else if (in1) {
            stack.push_back({e.node->childs[1], t1});
        }
    }
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, std::uint32_t layerMask,
                                                bool hitTriggers) const {
    float length = 0;
    auto ends = RayEnds(origin, direction, maxDistance, length);
    if (!ends) return std::nullopt;
    ClosestRay cb;
    cb.layerMask = layerMask;
    cb.hitTriggers = hitTriggers;
    RayCandidates candidates(ends->first, ends->second, cb, impl_->slots);
    WalkRay(impl_->broadphase, ends->first, ends->second, cb, candidates);
    // Set by addSingleResult, so shapes that merely contained the ray's start leave it empty.
    if (!cb.hasHit()) return std::nullopt;
    RaycastHit hit;
    // Worked out from the fraction along the whole ray, so point and distance agree.
    hit.point = ToVec(ends->first.lerp(ends->second, cb.m_closestHitFraction));
    hit.normal = ToVec(cb.normal.normalized());
    hit.distance = cb.m_closestHitFraction * length;
    hit.collider = impl_->HandleOf(cb.m_collisionObject);
    return hit;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 bool hitTriggers) const {
    float length = 0;
    auto ends = RayEnds(origin, direction, maxDistance, length);
    if (!ends) return {};
    AllRays cb;
    cb.layerMask = layerMask;
    cb.hitTriggers = hitTriggers;
    RayCandidates candidates(ends->first, ends->second, cb, impl_->slots);
    // AllRays leaves the closest fraction at 1, so here the walk covers the full length and meets
    // colliders in tree order, which is why the hits are sorted next.
    WalkRay(impl_->broadphase, ends->first, ends->second, cb, candidates);
    std::sort(cb.hits.begin(), cb.hits.end(), [this](const RayHitRecord& x, const RayHitRecord& y) {
        if (x.fraction != y.fraction) return x.fraction < y.fraction;
        // Hits at the same distance are ordered by creation, so the result does not depend on how
        // the trees happen to be built.
        return impl_->ColliderOf(x.object).serial < impl_->ColliderOf(y.object).serial;
    });
    std::vector<RaycastHit> out;
    out.reserve(cb.hits.size());
    for (const RayHitRecord& r : cb.hits) {
        RaycastHit hit;
        hit.point = ToVec(ends->first.lerp(ends->second, r.fraction));
        hit.normal = ToVec(r.normal.normalized());
        hit.distance = r.fraction * length;
        hit.collider = impl_->HandleOf(r.object);
        out.push_back(hit);
    }
    return out;
}

std::vector<ColliderHandle> PhysicsWorld::OverlapSphere(const Vec3& center, float radius,
                                                        std::uint32_t layerMask,
                                                        bool hitTriggers) const {
    // A radius of 0 is allowed and asks which colliders contain or touch the point.
    if (!Finite(center) || !Finite(radius) || radius < 0) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    // Marks the probe as not being a collider: it has no slot and is not added to the world.
    probe.setUserIndex2(-1);
    OverlapCollector cb;
    cb.probe = &probe;
    cb.layerMask = layerMask;
    cb.hitTriggers = hitTriggers;
    // Candidates from the broadphase; boxes, spheres and capsules are decided in closed form
    // (touching counts), anything else by the library's contact test against the probe.
    struct Candidates final : btBroadphaseAabbCallback {
        PhysicsWorld::Impl* impl;
        OverlapCollector* cb;
        btCollisionObject* probe;
        Vec3 center;
        float radius;
        bool process(const btBroadphaseProxy* proxy) override {
            if (!QueryAccepts(proxy, cb->layerMask, cb->hitTriggers)) return true;
            auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
            const ShapeDef& shape = impl->ColliderOf(obj).shapeDef;
            // As with rays, the question is moved into the shape's own frame, where the distance
            // to the surface has a closed form.
            const Vec3 local = ToVec(obj->getWorldTransform().invXform(ToBt(center)));
            float distance = 0;
            switch (shape.kind) {
            case ColliderShape::Box: distance = shapes::DistanceToBox(local, shape.halfExtents); break;
            case ColliderShape::Sphere: distance = shapes::DistanceToSphere(local, shape.radius); break;
            case ColliderShape::Capsule:
                distance = shapes::DistanceToCapsule(local, shape.radius, shape.height * 0.5f - shape.radius);
                break;
            default: impl->world.contactPairTest(probe, obj, *cb); return true;
            }
            if (distance <= radius) cb->found.push_back(obj);
            return true;
        }
    } candidates;
    candidates.impl = impl_.get();
    candidates.cb = &cb;
    candidates.probe = &probe;
    candidates.center = center;
    candidates.radius = radius;
    // Finds the colliders whose bounds meet the box around the sphere. This is a rough choice, as
    // the corners of the box lie outside the sphere; process makes the exact one.
    impl_->broadphase.aabbTest(ToBt(center - Vec3(radius)), ToBt(center + Vec3(radius)), candidates);

    // Sorting by serial gives creation order and also puts repeats side by side, which the unique
    // call below needs.
    std::sort(cb.found.begin(), cb.found.end(), [this](auto* x, auto* y) {
        return impl_->ColliderOf(x).serial < impl_->ColliderOf(y).serial;
    });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    std::vector<ColliderHandle> out;
    out.reserve(cb.found.size());
    for (auto* o : cb.found) out.push_back(impl_->HandleOf(o));
    return out;
}

std::optional<Vec3> PhysicsWorld::ClosestPoint(ColliderHandle h, const Vec3& point) const {
    const Collider* c = impl_->Get(h);
    if (!c || !Finite(point)) return std::nullopt;
    const btTransform& t = c->object->getWorldTransform();
    // The search is done in the collider's frame. nearest starts as the point itself and is
    // changed when the point lies outside, which is how the inside case is told apart at the end.
    const Vec3 local = ToVec(t.invXform(ToBt(point)));
    const ShapeDef& s = c->shapeDef;
    Vec3 nearest = local;
    switch (s.kind) {
    case ColliderShape::Box:
        // With half extents of 1, the local point (3, 0.5, 0) becomes (1, 0.5, 0); a point inside
        // is not changed.
        nearest = glm::clamp(local, -s.halfExtents, s.halfExtents);
        break;
    case ColliderShape::Sphere:
        if (glm::length(local) > s.radius) nearest = glm::normalize(local) * s.radius;
        break;
    case ColliderShape::Capsule: {
        // Takes the nearest point on the line between the cap centres, then goes out by the
        // radius. With radius 0.5 and height 2 that line runs from -0.5 to 0.5, so the local point
        // (0, 3, 0) gives (0, 0.5, 0) on the line and (0, 1, 0) on the cap.
        float half = s.height * 0.5f - s.radius;
        Vec3 axisPoint{0.0f, std::clamp(local.y, -half, half), 0.0f};
        Vec3 out = local - axisPoint;
        if (glm::length(out) > s.radius) nearest = axisPoint + glm::normalize(out) * s.radius;
        break;
    }
    case ColliderShape::ConvexMesh: {
        // Distance from the hull of the points (margins off), then out by the margin.
        btSphereShape probe(0);
        btGjkEpaSolver2::sResults r;
        btTransform at(btQuaternion::getIdentity(), ToBt(point));
        auto* hull = static_cast<const btConvexShape*>(c->shape.get());
        // No distance means that the point is inside the hull; it is then its own nearest point,
        // as for the other shapes.
        if (!btGjkEpaSolver2::Distance(hull, t, &probe, at, btVector3(1, 0, 0), r)) return point;
        // Points within the margin count as inside. This also keeps the normalize below from
        // working on a length near zero.
        if (r.distance <= kConvexMeshMargin) return point;
        btVector3 onHull = r.witnesses[0];
        btVector3 outward = (ToBt(point) - onHull).normalized();
        return ToVec(onHull + outward * kConvexMeshMargin);
    }
    }
    // Returns the caller's own value, which avoids the rounding of a trip to local space and back.
    if (nearest == local) return point;
    return ToVec(t * ToBt(nearest));
}

std::optional<std::pair<Vec3, Vec3>> PhysicsWorld::GetBounds(ColliderHandle h) const {
    const Collider* c = impl_->Get(h);
    if (!c) return std::nullopt;
    btVector3 lo, hi;
    // Worked out from the shape and the present pose, not taken from the broadphase, and it
    // includes any margin the library adds to the shape.
    c->shape->getAabb(c->object->getWorldTransform(), lo, hi);
    return std::pair{ToVec(lo), ToVec(hi)};
}

std::optional<Vec3> PhysicsWorld::ClosestPointOnBounds(ColliderHandle h, const Vec3& point) const {
    auto bounds = GetBounds(h);
    if (!bounds || !Finite(point)) return std::nullopt;
    // A point within the bounds comes back unchanged. The box is aligned with the world's axes, so
    // for a turned collider the result may lie off its surface.
    return glm::clamp(point, bounds->first, bounds->second);
}

}  // namespace engine
