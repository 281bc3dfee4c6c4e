/*
 * Casts rays at a box, sphere and capsule centred on the local origin, and measures signed
 * distances to them, negative inside. The capsule's segment runs along y. Ray directions must be
 * unit length, because the sphere quadratic drops its leading coefficient and the ray parameter is
 * returned as a distance. Hits at or behind the origin are rejected, so a ray starting inside or
 * on a surface reports nothing. No state is kept between calls.
 */
#include "engine/physics/ShapeQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::shapes {

namespace {

// Entry of a ray into a sphere at `center`, if ahead of the origin (the origin is outside).
std::optional<float> EnterSphere(const Vec3& origin, const Vec3& direction, const Vec3& center, float radius) {
    const Vec3 m = origin - center;
    const float b = glm::dot(m, direction);
    const float c = glm::dot(m, m) - radius * radius;
    if (c > 0 && b > 0) return std::nullopt;  // outside and heading away
    const float disc = b * b - c;
    if (disc < 0) return std::nullopt;
    const float t = -b - std::sqrt(disc);
    if (t <= 0) return std::nullopt;
    return t;
}

}  // namespace

// Intersects the ray's intervals within the three slabs. With half 1, origin (-3,0,0) and
// direction (1,0,0), x gives 2 to 4, so the hit is at 2 with normal -x.
std::optional<LocalRayHit> RayBox(const Vec3& origin, const Vec3& direction, float maxDistance, const Vec3& half) {
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (direction[i] == 0) {
            // Parallel to this slab: inside it or never in it (on its plane counts as touching).
            if (std::abs(origin[i]) > half[i]) return std::nullopt;
            continue;
        }
        const float inv = 1.0f / direction[i];
        float t0 = (-half[i] - origin[i]) * inv;
        float t1 = (half[i] - origin[i]) * inv;
        if (t0 > t1) std::swap(t0, t1);
        // The strict comparison lets the lower axis win a tie at an edge or corner, so the normal
        // is always that of one face.
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        exit = std::min(exit, t1);
        if (enter > exit) return std::nullopt;
    }
    // The axis is still -1 when the direction is zero.
    if (axis < 0 || enter <= 0 || enter > maxDistance) return std::nullopt;
    LocalRayHit hit;
    hit.distance = enter;
    hit.normal[axis] = direction[axis] > 0 ? -1.0f : 1.0f;
    return hit;
}

std::optional<LocalRayHit> RaySphere(const Vec3& origin, const Vec3& direction, float maxDistance, float radius) {
    if (glm::dot(origin, origin) <= radius * radius) return std::nullopt;
    auto t = EnterSphere(origin, direction, Vec3(0.0f), radius);
    if (!t || *t > maxDistance) return std::nullopt;
    return LocalRayHit{*t, glm::normalize(origin + direction * *t)};
}

std::optional<LocalRayHit> RayCapsule(const Vec3& origin, const Vec3& direction, float maxDistance, float radius,
                                      float halfSegment) {
    halfSegment = std::max(halfSegment, 0.0f);
    if (DistanceToCapsule(origin, radius, halfSegment) <= 0) return std::nullopt;
    // The capsule is the union of its side cylinder and two cap spheres: from outside, the
    // first entry into any of them is the entry into the capsule.
    std::optional<LocalRayHit> best;
    auto consider = [&](float t, const Vec3& normal) {
        if (t <= 0 || t > maxDistance || (best && t >= best->distance)) return;
        best = LocalRayHit{t, normal};
    };
    const float a = direction.x * direction.x + direction.z * direction.z;
    // A ray almost parallel to y would divide by nearly zero below; the caps handle it.
    if (a > 1e-12f) {
        const float b = origin.x * direction.x + origin.z * direction.z;
        const float c = origin.x * origin.x + origin.z * origin.z - radius * radius;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / a;
            const Vec3 p = origin + direction * t;
            // The quadratic is for an endless cylinder, so an entry beyond the segment is left to
            // the caps.
            if (std::abs(p.y) <= halfSegment) consider(t, glm::normalize(Vec3(p.x, 0.0f, p.z)));
        }
    }
    for (float cy : {halfSegment, -halfSegment}) {
        const Vec3 center{0.0f, cy, 0.0f};
        if (auto t = EnterSphere(origin, direction, center, radius))
            consider(*t, glm::normalize(origin + direction * *t - center));
    }
    return best;
}

float DistanceToBox(const Vec3& point, const Vec3& half) {
    // For half 1, point (4,5,0) gives q (3,4,-1) and distance 5; point (0.5,0,0) gives -0.5, the
    // nearest face.
    const Vec3 q = glm::abs(point) - half;
    const float outside = glm::length(glm::max(q, Vec3(0.0f)));
    return outside > 0 ? outside : std::max({q.x, q.y, q.z});
}

float DistanceToSphere(const Vec3& point, float radius) { return glm::length(point) - radius; }

float DistanceToCapsule(const Vec3& point, float radius, float halfSegment) {
    // Finds the nearest segment point; std::clamp needs ordered bounds, hence the floor at zero.
    const float y = std::clamp(point.y, -std::max(halfSegment, 0.0f), std::max(halfSegment, 0.0f));
    return glm::length(point - Vec3(0.0f, y, 0.0f)) - radius;
}

}  // namespace engine::shapes
