/*
 * Computes humanoid poses from formulas and turns them into bone matrices. SamplePose maps a pose
 * kind and a time to joint rotations plus a whole-body offset, tilt and lift; BlendPoses mixes two
 * such results, and PoseSkeletonBones walks the rest table from the hips outwards to place the
 * bones. BoneChainMask limits that walk to one bone and its ancestors. PoseHoldsFrom reports when
 * a sampled pose stops changing, so its constants must follow SamplePose's timings. Apart from
 * constants built on first use, nothing is kept between calls.
 */
#include "engine/animation/HumanoidPose.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using B = HumanBone;
constexpr float kPi = 3.14159265358979f;

// Limbs hang along -y and the figure faces +z, so a negative angle swings an arm or thigh forward,
// while a positive one leans the spine or head forward. In products the right factor acts first:
// Ry(25) * Rx(-35) raises an arm forward, then turns it towards the figure's right.
Quat Rx(float degrees) { return glm::angleAxis(glm::radians(degrees), Vec3(1, 0, 0)); }
Quat Ry(float degrees) { return glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)); }
// A positive angle carries a hanging arm towards +x: outward for the right arm, inward for the
// left.
Quat Rz(float degrees) { return glm::angleAxis(glm::radians(degrees), Vec3(0, 0, 1)); }

// Eases 0 to 1 with zero slope at both ends. The clamp matters to callers that pass times beyond
// their window: the result then stays at 0 or 1.
float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Rows must list a parent before its children, because BoneChainMask and PoseSkeletonBones read
// the parent's result within the same pass. Offsets add up at rest: the head joint sits at 0.95 +
// 0.08 + 0.17 + 0.26 + 0.14 = 1.60 m. A HumanBone without a row, such as Jaw, is never posed.
struct RestBone {
    HumanBone bone;
    HumanBone parent;  // the bone itself for the root
    Vec3 offset;       // joint in the parent's space at rest, metres
};

// x is the figure's right, so the left limbs sit at -x.
constexpr RestBone kRest[] = {
    {B::Hips, B::Hips, {0, 0.95f, 0}},
    {B::Spine, B::Hips, {0, 0.08f, 0}},
    {B::Chest, B::Spine, {0, 0.17f, 0}},
    {B::Neck, B::Chest, {0, 0.26f, 0}},
    {B::Head, B::Neck, {0, 0.14f, 0}},
    {B::LeftUpperArm, B::Chest, {-0.29f, 0.2f, 0}},
    {B::LeftLowerArm, B::LeftUpperArm, {0, -0.3f, 0}},
    {B::LeftHand, B::LeftLowerArm, {0, -0.28f, 0}},
    {B::RightUpperArm, B::Chest, {0.29f, 0.2f, 0}},
    {B::RightLowerArm, B::RightUpperArm, {0, -0.3f, 0}},
    {B::RightHand, B::RightLowerArm, {0, -0.28f, 0}},
    {B::LeftUpperLeg, B::Hips, {-0.11f, -0.05f, 0}},
    {B::LeftLowerLeg, B::LeftUpperLeg, {0, -0.42f, 0}},
    {B::LeftFoot, B::LeftLowerLeg, {0, -0.4f, 0}},
    {B::RightUpperLeg, B::Hips, {0.11f, -0.05f, 0}},
    {B::RightLowerLeg, B::RightUpperLeg, {0, -0.42f, 0}},
    {B::RightFoot, B::RightLowerLeg, {0, -0.4f, 0}},
};

// The gun held low in both hands: walking, standing, waiting.
void HoldLow(HumanoidPose& p) {
    p[B::RightUpperArm] = Rz(-8) * Rx(-30);
    p[B::RightLowerArm] = Rx(-55);
    p[B::LeftUpperArm] = Ry(25) * Rx(-35);
    p[B::LeftLowerArm] = Rx(-70);
}

// Both arms forward at shoulder height, the left hand under the gun.
void HoldAim(HumanoidPose& p) {
    p[B::RightUpperArm] = Ry(-18) * Rx(-84);
    p[B::RightLowerArm] = Rx(-6);
    p[B::LeftUpperArm] = Ry(38) * Rx(-78);
    p[B::LeftLowerArm] = Rx(-22);
    // Unlike HoldLow this also sets spine and head, so a pose with its own values for them must
    // assign them after this call.
    p[B::Spine] = Rx(3);
    p[B::Head] = Rx(-4);
}

// Angles are degrees about x, and the knee's adds to the thigh's. Each foot turns back 60% of that
// sum, which keeps it roughly level: thigh -4 and knee 6 give a foot of -1.2. Poses needing
// another foot angle overwrite it after this call.
void Legs(HumanoidPose& p, float leftThigh, float leftKnee, float rightThigh, float rightKnee) {
    p[B::LeftUpperLeg] = Rx(leftThigh);
    p[B::LeftLowerLeg] = Rx(leftKnee);
    p[B::LeftFoot] = Rx(-(leftThigh + leftKnee) * 0.6f);
    p[B::RightUpperLeg] = Rx(rightThigh);
    p[B::RightLowerLeg] = Rx(rightKnee);
    p[B::RightFoot] = Rx(-(rightThigh + rightKnee) * 0.6f);
}

// One full stride per 2 pi of phase, the legs half a cycle apart. A knee bends mainly while its
// thigh swings forward and keeps at least 5 degrees otherwise. With swing 28 and knee 40 at phase
// pi/2, the left thigh is at -28 with its knee near 16, the right at 28 with its knee at 5.
void Stride(HumanoidPose& p, float phase, float swing, float knee, float bob) {
    float s = std::sin(phase);
    Legs(p, -swing * s, knee * std::max(0.0f, std::sin(phase + 1.3f)) + 5, swing * s,
         knee * std::max(0.0f, std::sin(phase + 1.3f + kPi)) + 5);
    p.offset.y = -bob * std::abs(std::cos(phase));
}

// Upright kneel, knees on the ground and shins lying back along it.
void Kneeling(HumanoidPose& p, float thigh, float knee) {
    p.offset.y = -0.43f;
    Legs(p, thigh, knee, thigh, knee);
    // Replaces the foot angles Legs derived, which would be about -53 for a shin pitched 88
    // degrees.
    p[B::LeftFoot] = Rx(-10);
    p[B::RightFoot] = Rx(-10);
}

// Both arms: the right one as given, the left mirrored (its turns about z reversed).
void BothArms(HumanoidPose& p, float outward, float forward, float elbowOut, float elbowForward) {
    p[B::RightUpperArm] = Rz(outward) * Rx(forward);
    p[B::RightLowerArm] = Rz(elbowOut) * Rx(elbowForward);
    p[B::LeftUpperArm] = Rz(-outward) * Rx(forward);
    p[B::LeftLowerArm] = Rz(-elbowOut) * Rx(elbowForward);
}

}  // namespace

// Takes +z to -y, the direction in which the arm extends from the hand at rest.
Quat HandGrip() {
    static const Quat grip = Rx(90);
    return grip;
}

// Cases use t for motion at a fixed pace whatever the state's length, and n for motion that must
// fit one pass of it. Negative time counts as 0, and the length floor of 1 ms prevents division by
// zero.
HumanoidPose SamplePose(PoseKind kind, double seconds, double length, bool loop) {
    const float t = static_cast<float>(std::max(0.0, seconds));
    const float len = static_cast<float>(std::max(1e-3, length));
    float n = t / len;
    // For length 1.2 and t = 1.5 the ratio is 1.25: a looping state samples 0.25, a non-looping
    // one stays at its end, 1.
    n = loop ? n - std::floor(n) : std::min(n, 1.0f);
    HumanoidPose p;
    switch (kind) {
        case PoseKind::Idle: {
            HoldLow(p);
            float breathe = std::sin(2 * kPi * t / 3.0f);
            p[B::Spine] = Rx(2 * breathe);
            p[B::Head] = Rx(-breathe);
            Legs(p, -4, 6, 2, 4);
            break;
        }
        case PoseKind::Walk:
            HoldLow(p);
            p[B::Spine] = Rx(5);
            Stride(p, 2 * kPi * n, 28, 40, 0.03f);
            break;
        case PoseKind::Run:
            HoldLow(p);
            p[B::Spine] = Rx(14);
            p[B::Head] = Rx(-8);
            Stride(p, 2 * kPi * n, 45, 75, 0.07f);
            break;
        case PoseKind::Crouch: {
            // Hips lowered so the feet stay on the ground: thighs forward, shins back.
            float sway = std::sin(2 * kPi * t / 2.5f);
            p.offset.y = -0.41f;
            Legs(p, -70, 117, -64, 110);
            // Cancels the whole leg pitch (-70 + 117 = 47) instead of the 60% from Legs, so the
            // soles lie flat; this has to come after Legs.
            p[B::LeftFoot] = Rx(-47);
            p[B::RightFoot] = Rx(-46);
            p[B::Spine] = Rx(22 + sway);
            p[B::Chest] = Rx(8);
            p[B::Neck] = Rx(-14);
            p[B::Head] = Rx(-12);
            p[B::RightUpperArm] = Rz(-10) * Rx(-38);
            p[B::RightLowerArm] = Rx(-75);
            p[B::LeftUpperArm] = Ry(25) * Rx(-42);
            p[B::LeftLowerArm] = Rx(-80);
            break;
        }
        case PoseKind::Aim:
            HoldAim(p);
            Legs(p, -6, 8, 4, 6);
            break;
        case PoseKind::Shoot: {
            HoldAim(p);
            Legs(p, -6, 8, 4, 6);
            // Recoil: a kick that dies away within a tenth of a second.
            float k = std::exp(-t / 0.05f);
            p[B::Chest] = Rx(-7 * k);
            // Multiplying on the left adds the kick in the chest's space on top of the aimed arm,
            // lifting it. HoldAim must therefore run first. As k fades the pose settles into that
            // of Aim.
            p[B::RightUpperArm] = Rx(-10 * k) * p[B::RightUpperArm];
            p[B::LeftUpperArm] = Rx(-8 * k) * p[B::LeftUpperArm];
            p[B::Head] = Rx(-4 - 3 * k);
            break;
        }
        case PoseKind::Hit: {
            HoldLow(p);
            // Rises from 0 to 1 at mid-pass and returns to 0, so the flinch starts from and ends
            // in the low hold.
            float w = std::sin(kPi * n);
            p[B::Spine] = Rx(-18 * w);
            p[B::Chest] = Rx(-10 * w) * Ry(12 * w);
            p[B::Head] = Rx(-22 * w);
            p[B::LeftUpperArm] = Rz(-25 * w) * p[B::LeftUpperArm];
            p[B::RightUpperArm] = Rz(25 * w) * p[B::RightUpperArm];
            Legs(p, -4 + 10 * w, 6 + 15 * w, 2, 4);
            p.offset = Vec3(0, -0.04f * w, -0.07f * w);
            break;
        }
        case PoseKind::Melee: {
            // Wind up over the shoulder, strike down across the body, recover.
            float raise = n < 0.3f ? Smooth(n / 0.3f) : 1 - Smooth((n - 0.3f) / 0.15f);
            float strike = n < 0.3f ? 0 : n < 0.45f ? Smooth((n - 0.3f) / 0.15f) : 1 - Smooth((n - 0.45f) / 0.55f);
            p[B::RightUpperArm] = Ry(-20 * strike) * Rx(Lerp(-30, -165, raise) + Lerp(0, -10, strike));
            p[B::RightLowerArm] = Rx(Lerp(-40, -60, raise) + 30 * strike);
            p[B::LeftUpperArm] = Rz(-20) * Rx(-30 - 20 * strike);
            p[B::LeftLowerArm] = Rx(-60);
            p[B::Spine] = Ry(20 * raise - 28 * strike) * Rx(-6 * raise + 16 * strike);
            p[B::Head] = Rx(-10 * strike);
            Legs(p, -25 * strike, 20 * strike + 5, 10 * strike, 8);
            p.offset.y = -0.06f * strike;
            break;
        }
        case PoseKind::Reload: {
            // Two full cycles per pass, so the left hand goes to and fro twice and a looping state
            // joins up without a jump.
            float work = std::sin(2 * kPi * 2 * n);
            p[B::RightUpperArm] = Rz(-10) * Rx(-40);
            p[B::RightLowerArm] = Ry(25) * Rx(-80);
            p[B::LeftUpperArm] = Ry(30) * Rx(-35 + 8 * work);
            p[B::LeftLowerArm] = Rx(-100 + 25 * work);
            p[B::Spine] = Rx(10);
            p[B::Head] = Rx(22);
            Legs(p, -4, 6, 2, 4);
            break;
        }
        case PoseKind::Dead: {
            // The knees give, then the body topples backwards about the feet and lies still.
            float buckle = Smooth(t / 0.25f);
            // Runs from 0.1 s to 0.85 s regardless of the state's length. At 0.475 s it is 0.5,
            // squared to 0.25, a tilt of -22.5 degrees. Changing these times means changing the
            // hold time in PoseHoldsFrom.
            float fall = std::clamp((t - 0.1f) / 0.75f, 0.0f, 1.0f);
            fall *= fall;  // accelerating, like a body under gravity
            p.tilt = Rx(-90 * fall);
            p.lift = Vec3(0, 0.13f * fall, 0);
            // The sinking of the hips fades out as the body falls, because once it is tilted this
            // offset would slide it along the ground.
            p.offset.y = -0.12f * buckle * (1 - fall);
            Legs(p, -25 * buckle + 15 * fall, 45 * buckle - 20 * fall, -15 * buckle + 10 * fall, 35 * buckle - 15 * fall);
            p[B::Spine] = Rx(-10 * fall);
            p[B::Head] = Rx(-20 * fall) * Ry(25 * fall);
            p[B::LeftUpperArm] = Rz(-75 * fall) * Rx(-30 * (1 - fall));
            p[B::LeftLowerArm] = Rx(-30);
            p[B::RightUpperArm] = Rz(60 * fall) * Rx(-45 * (1 - fall));
            p[B::RightLowerArm] = Rx(-50 + 20 * fall);
            break;
        }
        case PoseKind::Kneel: {
            // Hands laced behind the head, elbows out, head down.
            float breathe = std::sin(2 * kPi * t / 3.5f);
            Kneeling(p, -4, 92);
            BothArms(p, 150, 0, 105, 0);
            p[B::Spine] = Rx(4 + 1.5f * breathe);
            p[B::Head] = Rx(18);
            break;
        }
        case PoseKind::HandsTied: {
            // Standing, wrists together behind the back, weight shifting from foot to foot.
            float sway = std::sin(2 * kPi * t / 4.0f);
            p[B::RightUpperArm] = Rz(-6) * Rx(35);
            p[B::RightLowerArm] = Rz(-72);
            p[B::LeftUpperArm] = Rz(6) * Rx(35);
            p[B::LeftLowerArm] = Rz(72);
            p[B::Spine] = Rz(2 * sway) * Rx(6);
            p[B::Head] = Rx(20);
            Legs(p, -3 + 2 * sway, 4, 2 - 2 * sway, 4);
            break;
        }
        case PoseKind::Sit: {
            // On the floor, knees drawn up and hugged, rocking a little.
            float rock = std::sin(2 * kPi * t / 2.8f);
            p.offset.y = -0.78f;
            Legs(p, -130, 103, -126, 100);
            p[B::Spine] = Rx(26 + 3 * rock);
            p[B::Chest] = Rx(10);
            p[B::Head] = Rx(12 - 2 * rock);
            BothArms(p, -12, -38, 0, -62);
            break;
        }
        case PoseKind::HandsUp: {
            // Elbows at shoulder height, forearms straight up, trembling.
            float shake = std::sin(2 * kPi * t * 6);
            // The tremor cancels between the joints: upper arm and forearm always sum to 180
            // degrees, so the forearms stay vertical while the elbows shake.
            BothArms(p, 82 + shake, 0, 98 - shake, 0);
            p[B::Head] = Rx(-6);
            Legs(p, -4, 6, 2, 4);
            break;
        }
        case PoseKind::Cower: {
            // Squatting low, bent double, forearms over the head, shivering.
            float shiver = std::sin(2 * kPi * t * 5);
            p.offset.y = -0.41f;
            Legs(p, -70, 117, -64, 110);
            p[B::LeftFoot] = Rx(-47);
            p[B::RightFoot] = Rx(-46);
            p[B::Spine] = Rx(40 + 1.5f * shiver);
            p[B::Chest] = Rx(18);
            p[B::Head] = Rx(30);
            BothArms(p, -20, -150, 0, -110);
            break;
        }
        case PoseKind::Waving: {
            // One arm high, the hand swinging to and fro to be noticed.
            float swing = std::sin(2 * kPi * t * 1.6f);
            p[B::RightUpperArm] = Rz(150 + 8 * swing);
            p[B::RightLowerArm] = Rz(25 * swing);
            p[B::LeftUpperArm] = Rz(-6);
            p[B::LeftLowerArm] = Rx(-10);
            p[B::Spine] = Rz(-4);
            p[B::Head] = Rz(-6) * Rx(-8);
            Legs(p, -4, 6, 2, 4);
            break;
        }
        case PoseKind::Cheer: {
            // Both fists pumping overhead with a small hop on each beat.
            float beat = std::sin(2 * kPi * t * 1.5f);
            // Only the positive half of the beat lifts the body; for the other half it rests 0.03
            // m low with knees bent 14 degrees, while the arms keep pumping.
            float hop = std::max(0.0f, beat);
            BothArms(p, 155 + 12 * beat, 0, 15 + 20 * beat, 0);
            p[B::Head] = Rx(-15);
            p[B::Spine] = Rx(-4);
            Legs(p, -8 * (1 - hop), 14 * (1 - hop), -8 * (1 - hop), 14 * (1 - hop));
            p.offset.y = 0.05f * hop - 0.03f * (1 - hop);
            break;
        }
        case PoseKind::Pray: {
            // Kneeling, hands clasped before the chest, head bowed, rocking slowly.
            float bow = std::sin(2 * kPi * t / 3.0f);
            Kneeling(p, -8, 96);
            BothArms(p, -18, -26, 40, -122);
            // Turns the forearms towards each other; as with z, a turn about y changes sign for
            // the mirrored side.
            p[B::RightLowerArm] = Ry(-30) * p[B::RightLowerArm];
            p[B::LeftLowerArm] = Ry(30) * p[B::LeftLowerArm];
            p[B::Spine] = Rx(12 + 4 * bow);
            p[B::Head] = Rx(28);
            break;
        }
    }
    return p;
}

// Gives the state time in seconds from which SamplePose keeps returning the same pose for these
// arguments, or infinity if no such time is given.
double PoseHoldsFrom(PoseKind kind, double length, bool loop) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    switch (kind) {
        case PoseKind::Aim: return 0;
        // Buckled by 0.25 s and fallen by 0.85 s; from 0.9 s both factors clamp to exactly 1.
        case PoseKind::Dead: return 0.9;
        // These depend on the normalized time only, which a non-looping state holds at 1 from
        // its length on (float division of a >= b > 0 is never below 1).
        case PoseKind::Walk:
        case PoseKind::Run:
        case PoseKind::Hit:
        case PoseKind::Melee:
        // Uses the same 1 ms floor as SamplePose. A non-looping Melee of 1.2 s holds from 1.2; a
        // looping one never does.
        case PoseKind::Reload: return loop ? kNever : std::max(1e-3, length);
        // The remaining kinds depend on raw seconds, through endless sines or, for Shoot, a decay
        // with no cut-off.
        default: return kNever;
    }
}

// At or beyond either end the matching input is returned unchanged, skipping the interpolation.
// Rotations are slerped, so they stay unit quaternions, while positions mix linearly.
HumanoidPose BlendPoses(const HumanoidPose& a, const HumanoidPose& b, float weight) {
    weight = std::clamp(weight, 0.0f, 1.0f);
    if (weight <= 0) return a;
    if (weight >= 1) return b;
    HumanoidPose out;
    for (std::size_t i = 0; i < kHumanBoneCount; ++i) out.bones[i] = glm::slerp(a.bones[i], b.bones[i], weight);
    out.offset = glm::mix(a.offset, b.offset, weight);
    out.lift = glm::mix(a.lift, b.lift, weight);
    out.tilt = glm::slerp(a.tilt, b.tilt, weight);
    return out;
}

HumanoidSkeleton PoseSkeleton(const HumanoidPose& pose) {
    HumanoidSkeleton s;
    // Bones without a row in the rest table are not written by the walk and keep this identity
    // matrix.
    s.bones.fill(Mat4(1));
    PoseSkeletonBones(pose, ~0u, s);
    return s;
}

// The bone's own bit joined with its ancestors' bits. Head gives Hips, Spine, Chest, Neck and
// Head, bits 0, 1, 2, 4 and 5, or 55. A bone without a rest row gives 0, for which
// PoseSkeletonBones does nothing.
std::uint32_t BoneChainMask(HumanBone bone) {
    static const auto masks = [] {
        std::array<std::uint32_t, kHumanBoneCount> m{};
        for (const RestBone& r : kRest) {  // parents come first
            const auto i = static_cast<std::size_t>(r.bone);
            m[i] = (1u << i) | (r.parent == r.bone ? 0u : m[static_cast<std::size_t>(r.parent)]);
        }
        return m;
    }();
    return masks[static_cast<std::size_t>(bone)];
}

// Updates just the masked bones in s. Each parent matrix is read from s, so a masked bone's
// ancestors must be in the mask too or already hold this pose's matrices.
void PoseSkeletonBones(const HumanoidPose& pose, std::uint32_t mask, HumanoidSkeleton& s) {
    if (mask == 0) return;
    // Applied right to left: the hips offset first, then the tilt about the origin at ground
    // level, then the lift. That order makes Dead topple about its feet and only afterwards rise
    // 0.13 m.
    const Mat4 figure = glm::translate(Mat4(1), pose.lift) * glm::mat4_cast(pose.tilt) *
                        glm::translate(Mat4(1), pose.offset);
    for (const RestBone& r : kRest) {
        if (!(mask & (1u << static_cast<unsigned>(r.bone)))) continue;
        const Mat4& parent = r.parent == r.bone ? figure : s[r.parent];
        // The offset is applied in the parent's space before the bone's own rotation, so a
        // rotation turns the bone about its joint and carries its children along.
        s.bones[static_cast<std::size_t>(r.bone)] =
            parent * glm::translate(Mat4(1), r.offset) * glm::mat4_cast(pose[r.bone]);
    }
}

// Built from a default-constructed pose on the first call; later calls return the same object.
const HumanoidSkeleton& RestSkeleton() {
    static const HumanoidSkeleton rest = PoseSkeleton(HumanoidPose{});
    return rest;
}

}  // namespace engine
