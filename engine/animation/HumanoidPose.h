#pragma once
// The procedural humanoid's skeleton and its poses.
//
// The figure is 1.8 m tall, stands on its origin and faces +z (x is its right). Its skeleton is
// a hierarchy of HumanBones rooted at the hips; a pose turns each bone relative to the rest
// (standing, arms hanging) and moves the whole figure: `offset` shifts the skeleton (a crouch
// lowers the hips) and `tilt` turns it about the feet (a fall lays it on its back), after which
// `lift` raises it (so a lying body rests on the ground, not in it).
//
// Poses are sampled by kind and state time; a cross-fade blends two samples. Forward
// kinematics gives every bone's pose in figure space; the renderer hangs the figure's parts on
// those bones and the Animator moves the objects bound to bones (hands with their guns, the
// head with its collider) to the same places.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Math.h"

namespace engine {

/// Bones the procedural skeleton has, in parent-before-child order.
inline constexpr std::array<HumanBone, 17> kSkeletonBones = {
    HumanBone::Hips,          HumanBone::Spine,         HumanBone::Chest,        HumanBone::Neck,
    HumanBone::Head,          HumanBone::LeftUpperArm,  HumanBone::LeftLowerArm, HumanBone::LeftHand,
    HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand,    HumanBone::LeftUpperLeg,
    HumanBone::LeftLowerLeg,  HumanBone::LeftFoot,      HumanBone::RightUpperLeg, HumanBone::RightLowerLeg,
    HumanBone::RightFoot,
};
inline constexpr std::size_t kHumanBoneCount = static_cast<std::size_t>(HumanBone::RightToes) + 1;
static_assert(kHumanBoneCount <= 32, "bone masks are 32 bits");

struct HumanoidPose {
    std::array<Quat, kHumanBoneCount> bones;  // local turn of each bone from rest
    Vec3 offset{0};                           // figure space, metres
    Quat tilt{1, 0, 0, 0};                    // about the feet
    Vec3 lift{0};

    HumanoidPose() { bones.fill(Quat(1, 0, 0, 0)); }
    Quat& operator[](HumanBone b) { return bones[static_cast<std::size_t>(b)]; }
    const Quat& operator[](HumanBone b) const { return bones[static_cast<std::size_t>(b)]; }
};

/// The pose of `kind` after `seconds` in a state of `length` seconds (a looping state repeats).
HumanoidPose SamplePose(PoseKind kind, double seconds, double length, bool loop);
/// State time from which SamplePose(kind, t, length, loop) gives the same pose, bit for bit,
/// for every later t; infinity for a pose that never holds still.
double PoseHoldsFrom(PoseKind kind, double length, bool loop);
/// `a` at weight 0, `b` at weight 1.
HumanoidPose BlendPoses(const HumanoidPose& a, const HumanoidPose& b, float weight);

/// Figure-space matrix of every skeleton bone (identity for bones the skeleton lacks); a bone's
/// matrix places its joint, with its axes turned as the pose says.
struct HumanoidSkeleton {
    std::array<Mat4, kHumanBoneCount> bones;
    const Mat4& operator[](HumanBone b) const { return bones[static_cast<std::size_t>(b)]; }
};
HumanoidSkeleton PoseSkeleton(const HumanoidPose& pose);

/// Bit `1 << bone` of a bone and of every bone above it (0 for bones the skeleton lacks).
std::uint32_t BoneChainMask(HumanBone bone);
/// Poses only the bones whose bits `mask` holds, with the same figures PoseSkeleton gives
/// them; the other matrices of `out` are left as they are. The mask must hold each posed
/// bone's parents (a union of BoneChainMask values does).
void PoseSkeletonBones(const HumanoidPose& pose, std::uint32_t mask, HumanoidSkeleton& out);

/// The rest skeleton (standing, arms hanging), computed once.
const HumanoidSkeleton& RestSkeleton();

/// Turn applied to a hand bone for the object it carries, so that a gun's +z runs out of the
/// fist along the forearm (a gun in an arm raised to aim points where the arm points).
Quat HandGrip();

}  // namespace engine
