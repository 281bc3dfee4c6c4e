#pragma once
// Closed-form ray and distance tests for boxes, spheres and capsules, in the shape's own frame
// (centred at the origin, capsules upright along y). Exact at edges and caps, and far cheaper
// than the library's general convex tests, which stay for convex meshes.
#include <optional>

#include "engine/core/Math.h"

namespace engine::shapes {

struct LocalRayHit {
    float distance = 0;  ///< along the (unit) direction
    Vec3 normal{0.0f};   ///< outward, unit
};

// Rays: `direction` is unit length; hits within [0, maxDistance]. A ray starting inside the
// shape or on its surface does not hit it (it meets no surface from outside).
std::optional<LocalRayHit> RayBox(const Vec3& origin, const Vec3& direction, float maxDistance, const Vec3& half);
std::optional<LocalRayHit> RaySphere(const Vec3& origin, const Vec3& direction, float maxDistance, float radius);
/// `halfSegment`: half the distance between the cap centres.
std::optional<LocalRayHit> RayCapsule(const Vec3& origin, const Vec3& direction, float maxDistance, float radius,
                                      float halfSegment);

// Distances from a point to the surface; zero or less inside.
float DistanceToBox(const Vec3& point, const Vec3& half);
float DistanceToSphere(const Vec3& point, float radius);
float DistanceToCapsule(const Vec3& point, float radius, float halfSegment);

}  // namespace engine::shapes
