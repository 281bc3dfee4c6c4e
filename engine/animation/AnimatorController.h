#pragma once
// Animator controllers as data: parameters, states, transitions, events and humanoid bone names.
//
// A controller is a JSON file under the content directory (by convention `animators/*.json`),
// loaded once and shared by every Animator that names it:
//
//   {
//     "parameters": [ {"name": "Door",   "type": "Trigger"},
//                     {"name": "IsDead", "type": "Bool",  "default": false},
//                     {"name": "Speed",  "type": "Float", "default": 0},
//                     {"name": "Combo",  "type": "Int",   "default": 0} ],
//     "defaultState": "Idle",                       // optional; else the first state
//     "states": [
//       {"name": "Idle",   "length": 1.0, "loop": true},
//       {"name": "Attack", "length": 1.2, "loop": false,
//        "events": [ {"time": 0.4, "op": "Attacking"},                 // normalized time 0..1
//                    {"time": 0.8, "op": "FlagMeleeAttack.MeleeHitFinished", "args": []} ]}
//     ],
//     "transitions": [
//       {"from": "AnyState", "to": "Attack", "conditions": [{"param": "Door", "mode": "If"}]},
//       {"from": "Attack", "to": "Idle", "exitTime": 1.0},
//       {"from": "Idle", "to": "Run", "conditions": [{"param": "Speed", "mode": "Greater", "value": 0.1}]}
//     ],
//     "bones": {"Spine": "Hips/Spine", "Head": "Head"}  // optional; HumanBone name -> child
//     "rig": "Humanoid", "crossFade": 0.15          // optional; see below
//   }
//
// Lengths are seconds of state time (game time × animator speed). Condition modes: If / IfNot
// (bools and triggers, no value), Greater / Less (floats and ints), Equals / NotEqual (ints).
// A transition fires when all its conditions hold and, with `exitTime`, once the state's
// normalized time (counting completed loops, so 1.0 is the end of the first pass) has reached
// it; one without conditions needs an exit time. "AnyState" transitions are checked first and
// do not re-enter the current state unless `"canTransitionToSelf": true`. Triggers a firing
// transition used are consumed. States switch at once (events and conditions see the new state
// on the step it is entered).
// With `"rig": "Humanoid"` each state shows a pose (`"pose": "Crouch"`, a PoseKind; a state
// named like a pose shows it without the key) and a state change cross-fades the pose over the
// transition's `"duration"` seconds (default: the controller's `crossFade`, 0.15 s for a
// humanoid rig, else 0).
// An event op is a registered operation (Reflection.h); "Type.Op" restricts it to one type.
// A bone value is a '/'-path below the Animator's object or a plain name searched depth first;
// a bone with no entry is looked up by its own name ("Spine").
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Reflection.h"

namespace engine {

enum class AnimatorParameterType { Trigger, Bool, Float, Int };
QM_ENUM_NAMES(AnimatorParameterType, "Trigger", "Bool", "Float", "Int")

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
QM_ENUM_NAMES(AnimatorConditionMode, "If", "IfNot", "Greater", "Less", "Equals", "NotEqual")

/// Bones of a humanoid rig that game code asks an Animator for.
enum class HumanBone {
    Hips, Spine, Chest, UpperChest, Neck, Head, Jaw, LeftEye, RightEye,
    LeftShoulder, LeftUpperArm, LeftLowerArm, LeftHand,
    RightShoulder, RightUpperArm, RightLowerArm, RightHand,
    LeftUpperLeg, LeftLowerLeg, LeftFoot, LeftToes,
    RightUpperLeg, RightLowerLeg, RightFoot, RightToes,
};
QM_ENUM_NAMES(HumanBone, "Hips", "Spine", "Chest", "UpperChest", "Neck", "Head", "Jaw", "LeftEye",
              "RightEye", "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightShoulder",
              "RightUpperArm", "RightLowerArm", "RightHand", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
              "LeftToes", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes")

/// Canned motions of the procedural humanoid (HumanoidPose.h); a state of a humanoid rig shows one.
/// The unarmed ones after `Dead` are a captive's: kneeling with hands on the head, standing with
/// hands tied behind, sitting hugging the knees, hands raised, cowering, waving for help,
/// cheering, kneeling with hands clasped.
enum class PoseKind {
    Idle, Walk, Run, Crouch, Aim, Shoot, Hit, Melee, Reload, Dead,
    Kneel, HandsTied, Sit, HandsUp, Cower, Waving, Cheer, Pray,
};
QM_ENUM_NAMES(PoseKind, "Idle", "Walk", "Run", "Crouch", "Aim", "Shoot", "Hit", "Melee", "Reload", "Dead",
              "Kneel", "HandsTied", "Sit", "HandsUp", "Cower", "Waving", "Cheer", "Pray")

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    double defaultValue = 0;  // bools and triggers: 0 or 1
};

struct AnimationEventDef {
    double time = 0;  // normalized 0..1 within one pass of the state
    std::string op;   // "Op" or "Type.Op"
    Json args;        // null or an array
};

struct AnimatorStateDef {
    std::string name;
    double length = 1;  // seconds of state time, > 0
    bool loop = false;
    std::vector<AnimationEventDef> events;  // sorted by time
    PoseKind pose = PoseKind::Idle;          // humanoid rigs only
};

struct AnimatorConditionDef {
    int parameter = -1;  // index into parameters
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    double value = 0;
};

struct AnimatorTransitionDef {
    int from = -1;  // state index; -1 is any state
    int to = 0;
    std::vector<AnimatorConditionDef> conditions;
    std::optional<double> exitTime;
    bool canTransitionToSelf = false;
    std::optional<double> duration;  // cross-fade seconds; unset: the controller's crossFade
};

/// An immutable, validated controller. Indices refer into its own vectors.
struct AnimatorControllerDef {
    std::string file;  // where it came from, for messages
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransitionDef> transitions;  // any-state ones first, then in file order
    int defaultState = 0;
    std::map<HumanBone, std::string> bones;
    /// The procedural humanoid: states pose the skeleton and the bound bone objects follow.
    bool humanoid = false;
    /// Seconds a state change blends the old pose into the new one.
    double crossFade = 0;

    int FindState(const std::string& name) const;
    int FindParameter(const std::string& name) const;

    /// Validates and builds a controller from JSON. On bad data returns null and appends every
    /// problem to `errors` as "file: json.path: problem".
    static std::shared_ptr<const AnimatorControllerDef> Parse(const Json& json, const std::string& file,
                                                              std::vector<std::string>* errors);
};

}  // namespace engine
