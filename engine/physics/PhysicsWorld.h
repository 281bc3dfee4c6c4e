#pragma once
// The physics world: colliders, rigid bodies, a layer collision matrix, a fixed step, and
// queries. Everything is addressed by checked handles; no library type appears here.
//
// Units are metres, seconds and kilograms; all positions, directions and poses are in world
// space. A collider is static until a rigid body is attached to it. Static and kinematic
// colliders follow the poses the caller sets; dynamic ones are moved by the simulation and
// report their poses back after each step.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

/// A checked reference to a collider: slot index plus the generation the slot had when the
/// collider was created. A handle outlives its collider safely: once the collider is
/// destroyed every operation on the handle is rejected (returns false, nothing or a default).
struct ColliderHandle {
    static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
    std::uint32_t index = kNoIndex;
    std::uint32_t generation = 0;

    /// True when the handle was ever issued; says nothing about whether it is still alive
    /// (ask `PhysicsWorld::IsValid`).
    bool IsSet() const { return index != kNoIndex; }
    bool operator==(const ColliderHandle&) const = default;
};

struct PhysicsPose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class ColliderShape { Box, Sphere, Capsule, ConvexMesh };

/// The geometry of a collider, centred on its pose.
struct ShapeDef {
    ColliderShape kind = ColliderShape::Box;
    /// Box: half the size along each local axis.
    Vec3 halfExtents{0.5f};
    /// Sphere and capsule radius.
    float radius = 0.5f;
    /// Capsule: total height along local y, caps included; must be at least 2 × radius.
    float height = 2.0f;
    /// Convex mesh: the hull of these local points (at least four, not all in one plane).
    /// The hull is grown by `kConvexMeshMargin` on every side.
    std::vector<Vec3> points;

    static ShapeDef Box(const Vec3& halfExtents);
    static ShapeDef Sphere(float radius);
    static ShapeDef Capsule(float radius, float height);
    static ShapeDef ConvexMesh(std::vector<Vec3> points);
};

/// How far a convex mesh's surface lies outside its points (collision margin), metres.
inline constexpr float kConvexMeshMargin = 0.01f;

inline constexpr int kLayerCount = 32;
/// Longest ray a query traces, metres.
inline constexpr float kMaxRayDistance = 100000.0f;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

struct ColliderDef {
    ShapeDef shape;
    PhysicsPose pose;
    /// 0..31; which layers collide is the world's layer matrix.
    int layer = 0;
    /// A trigger reports enter/exit events and is hit by queries only when they ask for
    /// triggers; nothing bounces off it.
    bool isTrigger = false;
    /// Opaque to physics; the owner's way back from a handle to its own object.
    void* userPointer = nullptr;
    std::uint64_t userId = 0;
};

/// How a force-like call changes a body's motion. `Force` and `Acceleration` act over the
/// next step (and are cleared after it); `Impulse` and `VelocityChange` act at once.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

struct RigidbodyDef {
    /// Kilograms; must be positive unless the body is kinematic.
    float mass = 1.0f;
    /// Moved only by `SetPose`; pushes dynamic bodies but is not pushed back.
    bool isKinematic = false;
    bool useGravity = true;
    /// Fraction of linear / angular velocity lost per second (0 = none).
    float drag = 0.0f;
    float angularDrag = 0.05f;
    std::array<bool, 3> freezePosition{false, false, false};
    std::array<bool, 3> freezeRotation{false, false, false};
    Vec3 velocity{0.0f};
    Vec3 angularVelocity{0.0f};
};

struct RaycastHit {
    Vec3 point{0.0f};
    /// Unit surface normal at the hit, facing the ray's origin side.
    Vec3 normal{0.0f};
    /// Metres from the ray's origin to `point`.
    float distance = 0.0f;
    ColliderHandle collider;
};

enum class PhysicsEventKind { TriggerEnter, TriggerExit, ContactBegin, ContactEnd };

/// One change of touching state found by a step.
/// Trigger events: `a` is the trigger (the earlier created one when both are triggers).
/// Contact events: `a` was created before `b`; `point` and `normal` (on `b`, towards `a`)
/// describe the deepest contact at begin; `relativeVelocity` is a's velocity minus b's then.
/// An end (or exit) repeats what its pair began with.
struct PhysicsEvent {
    PhysicsEventKind kind = PhysicsEventKind::TriggerEnter;
    ColliderHandle a;
    ColliderHandle b;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    Vec3 relativeVelocity{0.0f};
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- Colliders ---------------------------------------------------------------------

    /// What is wrong with a definition ("" when nothing): non-finite or non-positive sizes,
    /// a capsule shorter than its diameter, a flat or too small point set, a layer outside
    /// 0..31, a non-finite pose.
    static std::string DescribeProblem(const ColliderDef& def);
    static std::string DescribeProblem(const ShapeDef& shape);
    static std::string DescribeProblem(const RigidbodyDef& body);

    /// Creates a static collider. On a bad definition returns an unset handle and, when
    /// `error` is given, the reason.
    ColliderHandle CreateCollider(const ColliderDef& def, std::string* error = nullptr);
    /// Destroys the collider and any body on it; pending touching pairs vanish without exit
    /// events. Returns false for a stale handle.
    bool DestroyCollider(ColliderHandle collider);
    bool IsValid(ColliderHandle collider) const;
    std::size_t ColliderCount() const;

    /// Teleports the collider. Static and kinematic colliders are expected to move this way
    /// (a kinematic body's velocity for the next step is derived from the move); a dynamic
    /// body keeps its velocity. Rejects stale handles and non-finite poses.
    bool SetPose(ColliderHandle collider, const PhysicsPose& pose);
    std::optional<PhysicsPose> GetPose(ColliderHandle collider) const;
    /// Replaces the geometry (mass properties of an attached body are recomputed).
    bool SetShape(ColliderHandle collider, const ShapeDef& shape, std::string* error = nullptr);
    std::optional<ShapeDef> GetShape(ColliderHandle collider) const;
    bool SetLayer(ColliderHandle collider, int layer);
    int GetLayer(ColliderHandle collider) const;  ///< -1 for a stale handle
    bool SetTrigger(ColliderHandle collider, bool isTrigger);
    bool IsTrigger(ColliderHandle collider) const;
    void* GetUserPointer(ColliderHandle collider) const;
    std::uint64_t GetUserId(ColliderHandle collider) const;

    // --- Rigid bodies (one per collider, addressed by the collider's handle) --------------

    bool AttachBody(ColliderHandle collider, const RigidbodyDef& def, std::string* error = nullptr);
    /// The collider becomes static again where it stands.
    bool DetachBody(ColliderHandle collider);
    bool HasBody(ColliderHandle collider) const;
    /// True for a collider with a body that is not kinematic.
    bool IsDynamic(ColliderHandle collider) const;
    /// Moves whenever a collider is created or destroyed, or a body attached, detached or
    /// switched between kinematic and dynamic: while it stays, so does every IsDynamic answer.
    std::uint64_t BodiesVersion() const;
    /// True while a dynamic body rests asleep: a step it sleeps through leaves its pose alone.
    /// Anything that touches or moves it (a pose, a velocity, a force) wakes it.
    bool IsAsleep(ColliderHandle collider) const;

    bool SetMass(ColliderHandle collider, float mass);
    float GetMass(ColliderHandle collider) const;  ///< 0 without a body
    bool SetKinematic(ColliderHandle collider, bool isKinematic);
    bool SetUseGravity(ColliderHandle collider, bool useGravity);
    bool SetDrag(ColliderHandle collider, float drag, float angularDrag);
    bool SetFreezeRotation(ColliderHandle collider, std::array<bool, 3> frozen);
    bool SetFreezePosition(ColliderHandle collider, std::array<bool, 3> frozen);

    /// Metres per second. Setting wakes the body; a kinematic body ignores set velocities.
    bool SetVelocity(ColliderHandle collider, const Vec3& velocity);
    Vec3 GetVelocity(ColliderHandle collider) const;
    /// Radians per second about world axes.
    bool SetAngularVelocity(ColliderHandle collider, const Vec3& angularVelocity);
    Vec3 GetAngularVelocity(ColliderHandle collider) const;

    /// Force-like calls act on dynamic bodies only (false otherwise) and respect frozen axes.
    bool AddForce(ColliderHandle collider, const Vec3& force, ForceMode mode = ForceMode::Force);
    /// Acts at a world point, so it also turns the body.
    bool AddForceAtPosition(ColliderHandle collider, const Vec3& force, const Vec3& point,
                            ForceMode mode = ForceMode::Force);
    bool AddImpulse(ColliderHandle collider, const Vec3& impulse);
    bool AddImpulseAtPosition(ColliderHandle collider, const Vec3& impulse, const Vec3& point);
    /// Newton-metre-seconds about world axes.
    bool AddAngularImpulse(ColliderHandle collider, const Vec3& angularImpulse);
    /// A push away from an explosion, applied at the body's centre (no spin) with `mode`.
    /// The push comes from `center` lowered by `upwardsModifier` metres, so a positive
    /// modifier lifts bodies level with the blast. Its strength is `force` at the centre and
    /// falls linearly with the body's distance from `center`, reaching zero at `radius`; a
    /// body at or beyond `radius` is not pushed (returns false). A `radius` of 0 means no
    /// falloff. A body exactly at the push point is pushed straight up.
    bool AddExplosionForce(ColliderHandle collider, float force, const Vec3& center, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // --- World -------------------------------------------------------------------------

    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const;
    /// Whether colliders on layers `a` and `b` touch (symmetric; all pairs do by default).
    /// Applies to contacts and triggers, not to queries (they take a layer mask). A layer
    /// outside 0..31 changes nothing.
    void SetLayerCollision(int a, int b, bool collide);
    bool GetLayerCollision(int a, int b) const;
    /// Bit i set when layer `layer` touches layer i.
    std::uint32_t GetLayerCollisionMask(int layer) const;

    /// Advances the simulation by exactly `fixedDt` seconds (one step, no interpolation) and
    /// then collects events. Touching pairs need at least one body: triggers report when the
    /// other side overlaps them (a kinematic body is enough), contacts when at least one side
    /// is dynamic and neither is a trigger.
    void Step(float fixedDt);
    /// The events of the last step, ordered by kind (trigger enters, trigger exits, contact
    /// begins, contact ends) and then by the pair's creation order. Valid until the next Step.
    const std::vector<PhysicsEvent>& Events() const;
    /// Pairs that were touching at the end of the last step, in the same pair order.
    std::vector<std::pair<ColliderHandle, ColliderHandle>> TouchingTriggers() const;

    // --- Queries (read the poses as they stand now) --------------------------------------

    /// The nearest hit along the ray within `maxDistance` metres among colliders whose layer
    /// bit is in `layerMask`. A zero direction hits nothing. A ray starting inside a
    /// collider does not hit that collider. `maxDistance` is capped at `kMaxRayDistance`.
    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      std::uint32_t layerMask = kAllLayers,
                                      bool hitTriggers = true) const;
    /// Every collider the ray hits (one hit each), nearest first.
    std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                       float maxDistance, std::uint32_t layerMask = kAllLayers,
                                       bool hitTriggers = true) const;
    /// Colliders overlapping or touching the sphere, in creation order.
    std::vector<ColliderHandle> OverlapSphere(const Vec3& center, float radius,
                                              std::uint32_t layerMask = kAllLayers,
                                              bool hitTriggers = true) const;
    /// The point of the collider nearest to `point`; `point` itself when it is inside.
    std::optional<Vec3> ClosestPoint(ColliderHandle collider, const Vec3& point) const;
    /// The point of the collider's world bounding box nearest to `point`.
    std::optional<Vec3> ClosestPointOnBounds(ColliderHandle collider, const Vec3& point) const;
    /// The collider's world axis-aligned bounding box (min, max).
    std::optional<std::pair<Vec3, Vec3>> GetBounds(ColliderHandle collider) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
