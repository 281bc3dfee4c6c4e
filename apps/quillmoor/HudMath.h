#pragma once
// The desktop HUD's geometry that does not need a window: where the damage-direction indicator
// points and how its marks fade. Kept apart from the drawing so it can be tested headless.
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/device/Device.h"

namespace desktop {

/// Game seconds a damage-direction mark stays on screen, fading out linearly.
inline constexpr double kDamageMarkSeconds = 1.5;
/// Hits whose marks point within this many radians of each other share one mark (one shooter
/// firing again refreshes its mark rather than stacking another).
inline constexpr float kDamageMarkMergeRadians = 0.35f;

/// Where a hit from `toAttacker` (world space, from the player towards the shooter) lies around
/// the view, in radians clockwise from the top of the screen: 0 ahead, +pi/2 to the right,
/// -pi/2 to the left, +-pi behind. Only the camera's yaw counts, so looking up or down does not
/// swing the mark. Nullopt when the shooter has no horizontal direction (straight above or below).
std::optional<float> DamageIndicatorAngle(const engine::Quat& cameraRotation, const engine::Vec3& toAttacker);

/// One mark on screen.
struct DamageMark {
    float angle = 0;  ///< as DamageIndicatorAngle
    float alpha = 0;  ///< 1 at the hit, 0 after kDamageMarkSeconds
};

/// The marks to draw at game time `now` for `hits` (oldest first): hits younger than
/// kDamageMarkSeconds, one mark per direction (the newest hit of that direction), so several
/// shooters show at once.
std::vector<DamageMark> DamageMarks(const std::vector<engine::DamageIndicatorState>& hits,
                                    const engine::Quat& cameraRotation, double now);

}  // namespace desktop
