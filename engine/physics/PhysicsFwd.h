#pragma once
// Forward declarations of the physics area, for headers that only pass these around.

namespace engine {

struct ColliderHandle;
struct PhysicsPose;
struct ShapeDef;
struct ColliderDef;
struct RigidbodyDef;
struct RaycastHit;
struct PhysicsEvent;
class PhysicsWorld;

}  // namespace engine
