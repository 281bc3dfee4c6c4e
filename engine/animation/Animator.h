#pragma once
// Animators: a state machine per object, driven by a controller file (AnimatorController.h).
//
// Set-up by the host, once:
//     engine::RegisterAnimationTypes();                 // before scenes load
//     engine.AddSubsystem<engine::AnimationSystem>(engine);
//
// The system advances every enabled Animator in the subsystem Update phase (after component
// Update and sequences), by game time (deltaTime, so the global time scale stretches it) times
// the animator's `speed`. Per animator and frame: state time advances; events whose time was
// reached in this step run, in time order, once per pass (a looping state fires again on each
// loop); then at most one transition is taken. A new state starts at time 0 and its events at
// time 0 run on its first step.
//
// Bad data: a controller file with problems fails the scene load (or, for animators made in
// code, logs once) with file and JSON path. Play or data naming a state the controller lacks,
// and parameters it does not declare, log an error naming the object and the name.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/animation/HumanoidPose.h"
#include "engine/core/Engine.h"

namespace engine {

/// Registers Animator with the component registry.
void RegisterAnimationTypes();

/// A controller field: a content-relative path, resolved when a scene reads it.
struct AnimatorControllerRef {
    std::string path;
    std::shared_ptr<const AnimatorControllerDef> def;
};

/// Overrides where a humanoid bone is on this object's rig.
struct AnimatorBoneBinding {
    HumanBone bone = HumanBone::Hips;
    std::string name;  // child name or '/'-path below the Animator's object
    static void Reflect(RecordBuilder<AnimatorBoneBinding>& b) {
        b.Field("bone", &AnimatorBoneBinding::bone, true);
        b.Field("name", &AnimatorBoneBinding::name, true);
    }
};

class AnimationSystem;

class Animator : public Component {
public:
    // ---- serialized ----
    AnimatorControllerRef controller;
    bool applyRootMotion = false;
    float speed = 1;
    std::vector<AnimatorBoneBinding> bones;

    /// Uses an already loaded controller (tests, tools); resets state and parameters.
    void SetController(std::shared_ptr<const AnimatorControllerDef> def);
    const AnimatorControllerDef* controllerDef() const { return def_.get(); }

    // ---- states ----
    /// Switches to a state by name at once, time 0. Unknown names are logged and ignored.
    void Play(const std::string& stateName);
    /// Name of the current state; empty without a controller.
    const std::string& currentStateName() const;
    bool IsInState(const std::string& stateName) const { return currentStateName() == stateName; }
    /// State time / length. Counts completed passes: 1.5 is the middle of a looping state's
    /// second pass, or half a length past the end of a non-looping one (which holds its pose).
    double normalizedTime() const;
    /// Seconds spent in the current state (state time, after speed).
    double stateTime() const { return stateTime_; }

    // ---- parameters ----
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    /// True when the controller declares a parameter of that name.
    bool HasParameter(const std::string& name) const;

    // ---- rig ----
    /// The child object standing for a humanoid bone (see the bone notes in
    /// AnimatorController.h); null when the rig has no such child.
    Transform* GetBoneTransform(HumanBone bone);

    // ---- humanoid rig (controllers with "rig": "Humanoid") ----
    /// The pose shown now: the current state's, cross-faded from the previous state's while a
    /// transition's fade runs.
    HumanoidPose pose() const;
    /// The skeleton of the last step in the figure space of this object; null without a
    /// humanoid rig. Renderers hang the figure's parts on it.
    const HumanoidSkeleton* skeleton() const;
    /// 0..1 while a cross-fade runs; 1 when none does.
    float fadeWeight() const;

    /// Advances by `dt` seconds of game time (the system calls this each frame). A humanoid rig
    /// then moves every object bound to a skeleton bone to that bone (a hand's object turned by
    /// HandGrip, so the gun it carries points along the forearm).
    void Advance(double dt);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    /// Asks the memory system ahead for what the next Advance reads: `far` for this
    /// animator's own state, otherwise (once that has arrived) the objects it points at. Only
    /// a hint; it changes nothing.
    void PrefetchStep(bool far) const;

private:
    void EnsureController();
    int ParamIndex(const std::string& name, AnimatorParameterType wanted, const char* what) const;
    void EnterState(int state, double fade = 0);
    void ApplyPose();
    void FireEvents(double fromNormalized, double toNormalized);
    bool TryTransition();
    bool ConditionHolds(const AnimatorConditionDef& c) const;
    void LogOnce(const std::string& key, const std::string& text) const;
    std::string Who() const;

    std::shared_ptr<const AnimatorControllerDef> def_;
    std::vector<double> values_;  // per parameter; bools and triggers as 0/1
    int state_ = -1;
    double stateTime_ = 0;
    double lastNormalized_ = 0;  // events in (lastNormalized_, now] are due
    std::uint64_t entry_ = 0;    // bumped on each state entry, so events can see a Play they caused
    // Found bones by HumanBone, for GetBoneTransform: an array, not a search.
    std::array<Ref<GameObject>, static_cast<std::size_t>(HumanBone::RightToes) + 1> boneCache_;
    int fromState_ = -1;  // the state faded out of
    double fromTime_ = 0;
    double fadeElapsed_ = 0, fadeDuration_ = 0;

    // What a pose is sampled from; the skeleton of the last step is sampled again from it
    // when something asks for it (a renderer), so steps keep no whole pose or skeleton.
    struct PoseAt {
        int state = -1, from = -1;
        double time = 0, fromTime = 0;
        float weight = 1;
    };
    PoseAt CurrentPoseAt() const;
    HumanoidPose SampleAt(const PoseAt& at) const;
    PoseAt shownAt_;
    mutable HumanoidSkeleton skeleton_ = RestSkeleton();
    mutable bool skeletonComplete_ = true;

    // ---- what a step reads and writes, kept together ----
    // Characters are stepped one after another, once a frame, so each cache line of this a
    // step touches is likely a miss: the bound bones' state sits in a few adjacent lines.
    // A step changes nothing when the needed bones' turns and the figure's placement are as
    // the last step wrote them, and so are the root's chain and the bound objects.
    bool PoseUnchanged(const HumanoidPose& next) const;
    bool PoseHeld(const PoseAt& at) const;
    bool PlacesUnchanged(std::uint32_t bound);
    void BindBones(std::uint32_t bound);
    struct BoundBone {
        Ref<GameObject> object;        // the bone's object, once found
        Transform* written = nullptr;  // what the last step wrote, when it could be checked
        Vec3 position{0.0f};
        Quat rotation{1, 0, 0, 0};
        HumanBone bone = HumanBone::Hips;
    };
    Transform* BoundTransform(BoundBone& b);
    std::uint32_t controllerBoneMask_ = 0;           // skeleton bones the controller binds
    std::uint32_t neededFor_ = 0, neededBones_ = 0;  // bound bones, and those with every bone above them
    // What the last step wrote, so a step whose pose, root chain and bound objects are all as
    // they were (a body lying dead, a guard holding aim) can leave everything as it is.
    bool writtenValid_ = false;
    std::uint32_t writtenBound_ = 0;
    int writtenLevels_ = 0;
    int boundCount_ = 0;
    // The last step's turn of each needed bone (in kSkeletonBones order) and figure placement.
    Vec3 keptOffset_{0.0f}, keptLift_{0.0f};
    Quat keptTilt_{1, 0, 0, 0};
    std::array<Quat, kSkeletonBones.size()> keptBones_;
    std::array<BoundBone, kSkeletonBones.size()> bound_;
    static constexpr int kTrackedLevels = 6;
    struct Level {
        const Transform* transform = nullptr;
        Vec3 position{0.0f}, scale{1.0f};
        Quat rotation{1, 0, 0, 0};
    };
    std::array<Level, kTrackedLevels> writtenChain_;
    mutable std::vector<std::string> logged_;
};

void Describe(TypeBuilder<Animator>& b);

/// Drives animators and caches controller files by path.
class AnimationSystem : public Subsystem {
public:
    explicit AnimationSystem(Engine& engine);

    /// Loads (once) a controller relative to the content directory. Null with `error` (which
    /// names the file and place) on failure; failures are cached too.
    std::shared_ptr<const AnimatorControllerDef> LoadController(const std::string& path, std::string* error);

    void Update() override;
    void ComponentDestroyed(Component& component) override;

    void Add(Animator& animator);
    void Remove(Animator& animator);
    std::size_t animatorCount() const { return animators_.size(); }

private:
    struct Cached {
        std::shared_ptr<const AnimatorControllerDef> def;
        std::string error;
    };
    Engine& engine_;
    std::map<std::string, Cached> cache_;
    std::vector<Animator*> animators_;
};

template <>
struct FieldCodec<AnimatorControllerRef> {
    static std::string Name() { return "animator controller"; }
    static void Read(const Json& j, AnimatorControllerRef& out, LoadContext& ctx, const std::string& path);
    static Json Write(const AnimatorControllerRef& r) { return r.path.empty() ? Json(nullptr) : Json(r.path); }
};

}  // namespace engine
