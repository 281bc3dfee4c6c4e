#pragma once
// Physics in the component model: collider and rigid body components, the subsystem that steps
// the world in the engine's fixed step, and the `Physics` query facade.
//
//   BoxCollider / SphereCollider / CapsuleCollider / MeshCollider (convex)
//       geometry in the object's local space (`center`, sizes), scaled by the transform's
//       lossy scale; the object's layer is the collider's layer. Static unless the object has
//       a Rigidbody.
//   Rigidbody  makes the object's collider dynamic (or kinematic). Only a collider on the same
//       object is driven; colliders on children stay static.
//
// Each fixed step: a collider is synced when its transform told it of a move (see
// TransformWatcher: its own local values, an ancestor's and its parent are covered) or its
// centre, layer or trigger flag differs from what it was last synced with; the others are
// skipped (static, kinematic and dynamic alike). A synced collider has its world pose worked
// out and handed to the world if it differs from the last one written, in registration order.
// The world steps, dynamic bodies' poses are written back to their transforms (and noted as
// synced, so a body is read again only when code moves it), then trigger and contact callbacks
// are raised on the components of both objects: trigger enters, trigger exits, then collision
// enters, each in the stable pair order of PhysicsWorld::Events.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class PhysicsSystem;
class Rigidbody;

/// Registers the collider and rigid body components with the component registry.
void RegisterPhysicsTypes();

/// What a collision callback receives. Transient: valid during the callback only.
struct Collision {
    Collider* collider = nullptr;     ///< the other object's collider
    GameObject* gameObject = nullptr;  ///< the other object
    Rigidbody* rigidbody = nullptr;    ///< the other object's body, if any
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  ///< on the other collider, pointing towards this object
    Vec3 relativeVelocity{0.0f};
};

class Collider : public Component, private TransformWatcher {
public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0};  ///< local space

    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;

    /// The collider's geometry for the current scale; errors are reported by the caller.
    virtual ShapeDef Shape(const Vec3& scale) const = 0;
    /// The fields the shape is made from (size, radius, height, point count), compared with
    /// those it was built from when the collider is next synced: a size written after the
    /// collider joined the world rebuilds it there.
    virtual Vec3 Dimensions() const = 0;
    /// World pose of the shape's centre from the transform.
    PhysicsPose WorldPose() const;

    /// Nearest point on the collider to `point` (itself when inside); `point` when not live.
    Vec3 ClosestPoint(const Vec3& point) const;
    Vec3 ClosestPointOnBounds(const Vec3& point) const;
    Rigidbody* attachedRigidbody() const;

    /// The world handle; unset while the collider is disabled or its geometry is invalid.
    ColliderHandle handle() const { return handle_; }

private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    static constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

    void TransformMoved() override;
    PhysicsSystem* system_ = nullptr;
    ColliderHandle handle_;
    // While registered: its place in the system's list and its turn in registration order
    // (colliders are synced in that order).
    std::size_t index_ = kNotListed;
    std::uint64_t order_ = 0;
    // Told of a transform move not yet synced.
    bool moved_ = false;
    // What the collider was synced from besides its transform: its layer, trigger flag and
    // centre (plain fields, compared each step).
    struct Synced {
        bool valid = false;
        int layer = 0;
        bool isTrigger = false;
        Vec3 center{0.0f};
    } synced_;
    PhysicsPose written_;  // the pose last exchanged with the world
    // Whether its body slept when its pose was last read back, and the transform's change
    // count after that read.
    bool readAsleep_ = false;
    std::uint32_t readCount_ = 0;
    Vec3 builtScale_{1.0f};
    Vec3 builtDimensions_{0.0f};
    bool FieldsUnchanged() const;
    void NoteSynced();
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    ShapeDef Shape(const Vec3& scale) const override;
    Vec3 Dimensions() const override { return size; }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ShapeDef Shape(const Vec3& scale) const override;
    Vec3 Dimensions() const override { return Vec3(radius, 0, 0); }
};

/// Upright along the object's local y.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    ShapeDef Shape(const Vec3& scale) const override;
    Vec3 Dimensions() const override { return Vec3(radius, height, 0); }
};

/// The convex hull of `points` (local space); only convex meshes collide.
class MeshCollider : public Collider {
public:
    bool convex = true;
    std::vector<Vec3> points;
    ShapeDef Shape(const Vec3& scale) const override;
    Vec3 Dimensions() const override { return Vec3(static_cast<float>(points.size()), convex ? 1.0f : 0.0f, 0); }
};

class Rigidbody : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;

    void OnEnable() override;
    void OnDisable() override;

    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& v);
    void SetKinematic(bool kinematic);
    void SetUseGravity(bool use);
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode = ForceMode::Force);
    void AddTorqueImpulse(const Vec3& angularImpulse);
    /// See PhysicsWorld::AddExplosionForce for the falloff and lift.
    void AddExplosionForce(float force, const Vec3& center, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    RigidbodyDef Def() const;

private:
    friend class PhysicsSystem;
    Collider* Driven() const;
};

struct RaycastHitInfo {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0;
    Collider* collider = nullptr;
    GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

class PhysicsSystem : public Subsystem {
public:
    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem() override;

    PhysicsWorld& world() { return world_; }
    const PhysicsWorld& world() const { return world_; }

    /// The component a world handle belongs to; null for stale handles.
    Collider* ColliderOf(ColliderHandle handle) const;

    void FixedStep(double dt) override;
    void ComponentDestroyed(Component& component) override;

    // Called by the components.
    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void BodyChanged(GameObject& object);

private:
    friend class Collider;
    void Rebuild(Collider& c);
    void Dispatch();
    void Compact();

    Engine& engine_;
    PhysicsWorld world_;
    // Registration order; a collider that leaves leaves a gap, closed at the next step.
    std::vector<Collider*> colliders_;
    std::size_t gaps_ = 0;
    std::uint64_t nextOrder_ = 0;
    // The collider whose transform the step is writing back (it needs no notice of that).
    const Collider* readingBack_ = nullptr;
    // The colliders with dynamic bodies, in registration order, as of the world's bodies
    // version below (or out of date when `dynamicStale_`): read back after every step.
    std::vector<Collider*> dynamic_;
    std::uint64_t dynamicVersion_ = 0;
    bool dynamicStale_ = true;
};

/// Queries in engine terms. Layer masks are bit masks of layers; `LayerMask` builds one from
/// names. Triggers are hit unless `hitTriggers` is false.
struct Physics {
    static std::optional<RaycastHitInfo> Raycast(Engine& engine, const Vec3& origin,
                                                 const Vec3& direction, float maxDistance = kMaxRayDistance,
                                                 std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    static std::vector<RaycastHitInfo> RaycastAll(Engine& engine, const Vec3& origin,
                                                  const Vec3& direction, float maxDistance = kMaxRayDistance,
                                                  std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    /// Colliders touching the sphere, in creation order.
    static std::vector<Collider*> OverlapSphere(Engine& engine, const Vec3& center, float radius,
                                                std::uint32_t layerMask = kAllLayers, bool hitTriggers = true);
    /// A mask of the named layers. An unknown name is reported (naming `who`) and left out.
    static std::uint32_t LayerMask(Engine& engine, const std::vector<std::string>& names,
                                   const std::string& who, std::string* error = nullptr);
    static void IgnoreLayerCollision(Engine& engine, int a, int b, bool ignore = true);
};

}  // namespace engine
