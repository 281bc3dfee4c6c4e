#include "apps/quillmoor/HudMath.h"

#include <cmath>
#include <numbers>

namespace desktop {

std::optional<float> DamageIndicatorAngle(const engine::Quat& cameraRotation, const engine::Vec3& toAttacker) {
    const engine::Vec3 flat{toAttacker.x, 0, toAttacker.z};
    if (glm::length(flat) < 1e-4f) return std::nullopt;
    // A camera never rolls, so its right axis stays level whatever its pitch; ahead on the ground
    // is then the level direction at a right angle to it (good even looking straight down).
    engine::Vec3 right = cameraRotation * engine::kRight;
    right.y = 0;
    if (glm::length(right) < 1e-4f) return std::nullopt;
    right = glm::normalize(right);
    const engine::Vec3 ahead = glm::cross(right, engine::kUp);
    return std::atan2(glm::dot(flat, right), glm::dot(flat, ahead));
}

std::vector<DamageMark> DamageMarks(const std::vector<engine::DamageIndicatorState>& hits,
                                    const engine::Quat& cameraRotation, double now) {
    std::vector<DamageMark> marks;
    // Newest first, so a direction's mark takes its most recent hit.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        const double age = now - it->time;
        if (!it->hasHit || age < 0 || age >= kDamageMarkSeconds) continue;
        auto angle = DamageIndicatorAngle(cameraRotation, it->direction);
        if (!angle) continue;
        bool taken = false;
        for (const DamageMark& m : marks) {
            float d = std::remainder(*angle - m.angle, 2 * std::numbers::pi_v<float>);
            if (std::abs(d) < kDamageMarkMergeRadians) taken = true;
        }
        if (!taken) marks.push_back({*angle, static_cast<float>(1.0 - age / kDamageMarkSeconds)});
    }
    return marks;
}

}  // namespace desktop
