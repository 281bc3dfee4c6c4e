#pragma once
// Math types of the engine: thin names over glm so game code reads in engine terms.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// An RGBA colour, components 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// Rotation from Euler angles in degrees (pitch about x, yaw about y, roll about z), applied
/// in the order z, x, y like a typical game engine.
Quat EulerDegrees(const Vec3& degrees);
/// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 ToEulerDegrees(const Quat& q);

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};

}  // namespace engine
