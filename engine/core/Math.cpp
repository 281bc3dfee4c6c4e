#include "engine/core/Math.h"

#include <cmath>

namespace engine {

Quat EulerDegrees(const Vec3& d) {
    const Vec3 r = glm::radians(d);
    // z first, then x, then y: q = qy * qx * qz.
    Quat qx = glm::angleAxis(r.x, kRight);
    Quat qy = glm::angleAxis(r.y, kUp);
    Quat qz = glm::angleAxis(r.z, kForward);
    return glm::normalize(qy * qx * qz);
}

static float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 359.9995f) a = 0;
    return a;
}

Vec3 ToEulerDegrees(const Quat& qIn) {
    Quat q = glm::normalize(qIn);
    // Inverse of qy * qx * qz (YXZ intrinsic order).
    Mat4 m = glm::mat4_cast(q);
    float sx = -m[2][1];
    sx = glm::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

}  // namespace engine
