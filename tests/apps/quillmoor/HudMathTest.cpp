// The damage-direction indicator's geometry: where a hit's mark points around the view (by the
// camera's yaw only) and which marks show when several shooters hit the player.
#include "apps/quillmoor/HudMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace desktop {
namespace {

using engine::EulerDegrees;
using engine::Vec3;

// Tests two free functions that turn hits into marks on the screen. DamageIndicatorAngle takes the
// camera's rotation and a vector to the shooter and gives an optional angle in radians, which is
// empty when the vector has no horizontal part. DamageMarks takes a list of hits, the camera's
// rotation and the current time, and gives marks with an angle and an alpha. The tables state
// angles in degrees, and this factor converts them.
constexpr float kDeg = std::numbers::pi_v<float> / 180;

TEST(DamageIndicatorAngle, PointsAtTheShooterRelativeToTheCamerasYaw) {
    struct Case {
        const char* what;
        Vec3 cameraEuler;  // degrees: pitch, yaw, roll
        Vec3 toShooter;
        float degrees;  // clockwise from the top of the screen
    };
    const Case cases[] = {
        {"ahead", {0, 0, 0}, {0, 0, 8}, 0},
        {"right", {0, 0, 0}, {5, 0, 0}, 90},
        {"left", {0, 0, 0}, {-5, 0, 0}, -90},
        {"behind", {0, 0, 0}, {0, 0, -3}, 180},
        {"ahead and to the right", {0, 0, 0}, {4, 0, 4}, 45},
        {"the camera turned to face the shooter", {0, 90, 0}, {6, 0, 0}, 0},
        {"the camera turned right: a shooter ahead of the body is on the left", {0, 90, 0}, {0, 0, 6}, -90},
        {"the camera turned round: a shooter at the world's +z is behind", {0, 180, 0}, {0, 0, 6}, 180},
        {"looking down at the cover does not swing the mark", {40, 0, 0}, {5, 0, 0}, 90},
        {"looking straight down", {89.9f, 0, 0}, {0, 0, 5}, 0},
        {"a shooter on a roof above and ahead", {0, 0, 0}, {0, 12, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto angle = DamageIndicatorAngle(EulerDegrees(c.cameraEuler), c.toShooter);
        // Must come before the dereference below. ASSERT ends the whole test, so the cases after a
        // missing angle do not run.
        ASSERT_TRUE(angle.has_value());
        // Wraps the difference into -pi to pi, so that 180 and -180 count as the same direction:
        // -pi minus pi is -2 pi, which becomes 0.
        float d = std::remainder(*angle - c.degrees * kDeg, 2 * std::numbers::pi_v<float>);
        EXPECT_NEAR(d, 0, 1e-3f) << *angle / kDeg << " degrees";
    }
    EXPECT_FALSE(DamageIndicatorAngle(EulerDegrees({0, 0, 0}), {0, 4, 0})) << "straight above has no direction";
}

engine::DamageIndicatorState HitAt(Vec3 direction, double time) { return {true, direction, time}; }

TEST(DamageMarks, SeveralShootersShowAtOnceAndEachMarkFades) {
    const engine::Quat ahead = EulerDegrees({0, 0, 0});
    // Shooters left and right, and the one on the right firing again a little later.
    std::vector<engine::DamageIndicatorState> hits = {HitAt({-1, 0, 0}, 10.0), HitAt({1, 0, 0}, 10.2),
                                                      HitAt({1, 0, 0.05f}, 10.9)};
    auto marks = DamageMarks(hits, ahead, 11.0);
    ASSERT_EQ(marks.size(), 2u) << "one mark per shooter";
    // The newest hit points at (1, 0, 0.05), about 0.05 rad short of 90 degrees, hence the wide
    // tolerance. It shares one mark with the hit at 10.2, and that mark comes before the older
    // left one.
    EXPECT_NEAR(marks[0].angle, 90 * kDeg, 0.06f);
    EXPECT_NEAR(marks[0].alpha, 1 - 0.1 / kDamageMarkSeconds, 1e-4) << "the right mark is its newest hit's";
    EXPECT_NEAR(marks[1].angle, -90 * kDeg, 1e-4f);
    EXPECT_NEAR(marks[1].alpha, 1 - 1.0 / kDamageMarkSeconds, 1e-4);

    // The left hit is now 1.6 s old and gone, the newest right one only 0.7 s old. At 12.5 that
    // one has reached 1.6 s too.
    marks = DamageMarks(hits, ahead, 11.6);
    ASSERT_EQ(marks.size(), 1u) << "the left mark has faded out";
    EXPECT_GT(marks[0].angle, 0);
    EXPECT_TRUE(DamageMarks(hits, ahead, 12.5).empty());
    EXPECT_TRUE(DamageMarks({}, ahead, 1).empty());
    EXPECT_TRUE(DamageMarks({HitAt({1, 0, 0}, 5)}, ahead, 4.9).empty()) << "a hit from a later time (a reload)";
}

}  // namespace
}  // namespace desktop
