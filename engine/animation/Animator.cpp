/*
 * Steps animator state machines once a frame and places the objects bound to the bones of humanoid
 * figures. AnimationSystem loads and caches controllers by path, lists the enabled animators and
 * calls Advance on them, which moves the clocks, fires the state's events, tries one transition
 * and then writes the pose. Parameter setters only store a value that the next transition test
 * reads, while Play switches state at once. Event receivers may call back into the animator or the
 * system, so entry_ counts state entries to reveal a switch, and list slots are cleared instead of
 * erased while the loop runs.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/Calls.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// Accumulated frame times drift (sixty steps of 1/60 fall just short of 1): event and exit
// times count as reached within this much normalized time.
constexpr double kTimeEpsilon = 1e-6;

// Gives currentStateName something to return a reference to when there is no state.
const std::string kEmpty;

// Looks at all direct children before going deeper, then searches child by child. A deep match
// under the first child therefore wins over a shallower one under the second. The root itself is
// not tested, and destroyed objects are skipped with all that hangs below them.
Transform* FindByName(Transform& root, const std::string& name) {
    for (Transform* child : root.children()) {
        if (child->gameObject().IsDestroyed()) continue;
        if (child->gameObject().name == name) return child;
    }
    for (Transform* child : root.children()) {
        if (child->gameObject().IsDestroyed()) continue;
        if (Transform* t = FindByName(*child, name)) return t;
    }
    return nullptr;
}

}  // namespace

void RegisterAnimationTypes() { RegisterComponent<Animator>("Animator"); }

// Play and the parameter setters are registered as operations; the getters are not.
void Describe(TypeBuilder<Animator>& b) {
    b.Field("controller", &Animator::controller);
    b.Field("applyRootMotion", &Animator::applyRootMotion);
    b.Field("speed", &Animator::speed);
    b.Field("bones", &Animator::bones);
    b.Op("Play", &Animator::Play);
    b.Op("SetTrigger", &Animator::SetTrigger);
    b.Op("ResetTrigger", &Animator::ResetTrigger);
    b.Op("SetBool", &Animator::SetBool);
    b.Op("SetFloat", &Animator::SetFloat);
    b.Op("SetInteger", &Animator::SetInteger);
}

// Null clears the reference. A path is kept even when its controller fails to load, so
// EnsureController can still report the failure on the animator itself.
void FieldCodec<AnimatorControllerRef>::Read(const Json& j, AnimatorControllerRef& out, LoadContext& ctx,
                                             const std::string& path) {
    if (j.is_null()) {
        out = {};
        return;
    }
    if (!j.is_string()) return ctx.Error(path, "expected a controller path, found " + JsonTypeName(j));
    out.path = j.get<std::string>();
    // Dropped first, so a definition from an earlier path cannot stay beside the new one.
    out.def = nullptr;
    AnimationSystem* system = ctx.engine ? ctx.engine->Get<AnimationSystem>() : nullptr;
    if (!system) return;  // resolved in Awake once a system exists
    std::string error;
    out.def = system->LoadController(out.path, &error);
    if (!out.def) ctx.Error(path, error);
}

// ---- Animator ----

std::string Animator::Who() const { return "Animator on \"" + gameObject().name + "\""; }

// Logs once per key and animator. Keys are shared on purpose: Awake and OnEnable both use
// "system", so a missing system gives one message, and all setters and getters of one parameter
// name share "param:" plus that name.
void Animator::LogOnce(const std::string& key, const std::string& text) const {
    if (std::find(logged_.begin(), logged_.end(), key) != logged_.end()) return;
    logged_.push_back(key);
    Log::Error(text);
}

void Animator::Awake() { EnsureController(); }

// Does nothing once a definition is set, so it is cheap to call from Awake, Play and each
// parameter access. A definition already in the reference wins over its path. After a failed load
// each call asks the system again, which answers from its cache.
void Animator::EnsureController() {
    if (def_ || IsDestroyed()) return;
    if (controller.def) {
        SetController(controller.def);
        return;
    }
    if (controller.path.empty()) return;
    AnimationSystem* system = engine().Get<AnimationSystem>();
    if (!system) {
        LogOnce("system", Who() + ": no AnimationSystem in the engine, controller \"" + controller.path +
                              "\" not loaded");
        return;
    }
    std::string error;
    controller.def = system->LoadController(controller.path, &error);
    if (!controller.def) LogOnce("controller", Who() + ": " + error);
    else SetController(controller.def);
}

void Animator::OnEnable() {
    if (AnimationSystem* system = engine().Get<AnimationSystem>()) system->Add(*this);
    else LogOnce("system", Who() + ": no AnimationSystem in the engine; it will not advance");
}

void Animator::OnDisable() {
    if (AnimationSystem* system = engine().Get<AnimationSystem>()) system->Remove(*this);
}

// Forgets everything that belonged to the previous controller: parameter values, state, found
// bones and the record of what was last written. A null definition leaves the animator idle, since
// Advance returns without one.
void Animator::SetController(std::shared_ptr<const AnimatorControllerDef> def) {
    def_ = std::move(def);
    values_.clear();
    // Must come before EnterState, which would otherwise take the old index for a state of the new
    // controller and fade from it.
    state_ = -1;
    boneCache_.fill(nullptr);
    for (BoundBone& b : bound_) b = BoundBone{};
    boundCount_ = 0;
    neededFor_ = neededBones_ = 0;
    writtenValid_ = false;
    if (!def_) return;
    // Values stand in the order of the definition's parameters, so an index from FindParameter
    // fits both lists.
    for (auto& p : def_->parameters) values_.push_back(p.defaultValue);
    EnterState(def_->defaultState);
    controllerBoneMask_ = 0;
    // One bit per bone the controller names an object for; ApplyPose adds the bones bound on the
    // animator itself.
    for (HumanBone bone : kSkeletonBones)
        if (def_->bones.count(bone) > 0) controllerBoneMask_ |= 1u << static_cast<unsigned>(bone);
    if (def_->humanoid) {
        // Makes the default state's skeleton at once, so skeleton() has an answer before the first
        // step.
        shownAt_ = CurrentPoseAt();
        skeleton_ = PoseSkeleton(SampleAt(shownAt_));
        skeletonComplete_ = true;
    }
}

// Null unless the controller is humanoid. The skeleton is built on demand from the moment the last
// step showed, not from the current state: after Play it still matches the placed objects until
// the next step. The pointer stays the same, but a later rebuild changes what it points to.
const HumanoidSkeleton* Animator::skeleton() const {
    if (!def_ || !def_->humanoid) return nullptr;
    if (!skeletonComplete_) {
        skeleton_ = PoseSkeleton(SampleAt(shownAt_));
        skeletonComplete_ = true;
    }
    return &skeleton_;
}

// Share of the current state in the blend: 0.05 s into a fade of 0.2 s gives 0.25. Without a fade
// it is 1, which the callers take to mean that the old state need not be sampled.
float Animator::fadeWeight() const {
    if (fromState_ < 0 || fadeDuration_ <= 0) return 1;
    return static_cast<float>(std::clamp(fadeElapsed_ / fadeDuration_, 0.0, 1.0));
}

Animator::PoseAt Animator::CurrentPoseAt() const {
    PoseAt at;
    if (!def_ || state_ < 0) return at;
    at.state = state_;
    at.time = stateTime_;
    at.weight = fadeWeight();
    // The old state is recorded only while it still counts, so SampleAt reads it only for weights
    // below 1.
    if (at.weight < 1) {
        at.from = fromState_;
        at.fromTime = fromTime_;
    }
    return at;
}

HumanoidPose Animator::SampleAt(const PoseAt& at) const {
    if (!def_ || at.state < 0) return HumanoidPose{};
    auto sample = [&](int s, double t) {
        const auto& st = def_->states[static_cast<std::size_t>(s)];
        return SamplePose(st.pose, t, st.length, st.loop);
    };
    HumanoidPose now = sample(at.state, at.time);
    if (at.weight >= 1) return now;
    return BlendPoses(sample(at.from, at.fromTime), now, at.weight);
}

HumanoidPose Animator::pose() const { return SampleAt(CurrentPoseAt()); }

namespace {
template <class T>
bool SameBits(const T& a, const T& b) {
    // Compares bytes, not values: 0.0 and -0.0 count as different, which costs at most a needless
    // write, and a NaN equals itself. It suits only plain types without padding.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

// Uses the object found earlier while it lives, and looks the bone up again once it is gone.
Transform* Animator::BoundTransform(BoundBone& b) {
    if (GameObject* go = b.object.get()) return &go->transform();
    Transform* t = GetBoneTransform(b.bone);
    if (t) b.object = Ref<GameObject>(&t->gameObject());
    return t;
}

// Turns the mask into a short list, so later steps walk only the bound bones. The needed mask also
// takes in the bones above each one, since their turns decide where it ends up. The new entries
// hold no written places, so the old record no longer counts.
void Animator::BindBones(std::uint32_t bound) {
    neededFor_ = bound;
    neededBones_ = 0;
    boundCount_ = 0;
    for (HumanBone bone : kSkeletonBones) {
        if (!(bound & (1u << static_cast<unsigned>(bone)))) continue;
        neededBones_ |= BoneChainMask(bone);
        bound_[static_cast<std::size_t>(boundCount_++)] = BoundBone{.bone = bone};
    }
    writtenValid_ = false;
}

// Bit-for-bit, so that skipping a step leaves exactly what writing it again would. The bound
// objects' places depend only on the turns of their bones and of the bones above them, and on
// the figure's placement: the other bones are not compared.
bool Animator::PoseUnchanged(const HumanoidPose& next) const {
    if (!SameBits(next.offset, keptOffset_) || !SameBits(next.tilt, keptTilt_) || !SameBits(next.lift, keptLift_))
        return false;
    // keptBones_ follows the order of kSkeletonBones, not the numbers of the enum.
    for (std::size_t i = 0; i < kSkeletonBones.size(); ++i) {
        const HumanBone bone = kSkeletonBones[i];
        if ((neededBones_ & (1u << static_cast<unsigned>(bone))) && !SameBits(next[bone], keptBones_[i])) return false;
    }
    return true;
}

// A pose sampled in the same state, without a fade, at two times from which the state's pose
// holds still is the same pose: a body lying dead, a guard holding aim.
bool Animator::PoseHeld(const PoseAt& at) const {
    if (at.state < 0 || at.state != shownAt_.state || at.weight < 1 || shownAt_.weight < 1) return false;
    const auto& st = def_->states[static_cast<std::size_t>(at.state)];
    // If the pose holds from 1.2 s, a step from 1.5 to 1.52 is held. One from 1.1 to 1.3 is not,
    // because the pose still moved in between.
    const double from = PoseHoldsFrom(st.pose, st.length, st.loop);
    return shownAt_.time >= from && at.time >= from;
}

// Tells whether the objects still stand where the last step put them. The root and its ancestors
// are compared too, because ApplyPose takes each position out to the world and back, so the last
// bits of a bone's local position depend on them.
bool Animator::PlacesUnchanged(std::uint32_t bound) {
    if (!writtenValid_ || bound != writtenBound_) return false;
    const Transform* c = &transform();
    for (int i = 0; i < writtenLevels_; ++i, c = c->parent()) {
        const Level& l = writtenChain_[static_cast<std::size_t>(i)];
        // If the chain has become shorter, c is null here and the first test fails before anything
        // is read through it.
        if (c != l.transform || !SameBits(c->localPosition(), l.position) || !SameBits(c->localRotation(), l.rotation) ||
            !SameBits(c->localScale(), l.scale))
            return false;
    }
    if (c) return false;  // the root gained a parent
    for (int i = 0; i < boundCount_; ++i) {
        BoundBone& b = bound_[static_cast<std::size_t>(i)];
        Transform* t = BoundTransform(b);
        // Also catches a bone object that has appeared, vanished or been replaced; one missing
        // both times counts as unchanged.
        if (t != b.written) return false;
        if (!t) continue;
        if (t->parent() != &transform() || !SameBits(t->localPosition(), b.position) ||
            !SameBits(t->localRotation(), b.rotation))
            return false;
    }
    return true;
}

// Tries the cheap ways out first: a held pose needs no sampling, and a sampled pose with the same
// bits needs no writing. Both also need the objects to be untouched since the last write.
// Otherwise it writes all bound bones and, where possible, records them for the next step's test.
void Animator::ApplyPose() {
    std::uint32_t bound = controllerBoneMask_;
    for (const AnimatorBoneBinding& b : bones)
        if (BoneChainMask(b.bone) != 0) bound |= 1u << static_cast<unsigned>(b.bone);
    if (bound != neededFor_) BindBones(bound);
    const PoseAt at = CurrentPoseAt();
    if (writtenValid_ && PoseHeld(at) && PlacesUnchanged(bound)) {
        shownAt_ = at;  // the same pose: a skeleton kept or made from either is the same
        return;
    }
    const HumanoidPose next = SampleAt(at);
    // The kept skeleton is made again when something reads it; headless, nothing does. (Even
    // a step that moves nothing may turn bones nothing is bound to.)
    shownAt_ = at;
    skeletonComplete_ = false;
    if (writtenValid_ && PoseUnchanged(next) && PlacesUnchanged(bound)) return;
    // Cleared until the full record is made at the end, so a step that cannot be recorded makes
    // the next one write again.
    writtenValid_ = false;
    if (!bound) return;
    // Only the bound bones and those above them; the rest of this one is never read.
    HumanoidSkeleton posed;
    PoseSkeletonBones(next, neededBones_, posed);

    // The root's chain is the same for every bone: walk it once. A bone hung straight on the
    // root then gets the figures Transform's world setters would give it, without re-walking.
    const Transform& root = transform();
    const Quat rootRotation = root.rotation();
    const Quat rootInverse = glm::inverse(rootRotation);
    // The chain runs from the root at index 0 to its topmost ancestor.
    const Transform* chain[64];
    Quat chainInverse[64];
    int depth = 0;
    for (const Transform* c = &root; c && depth < 64; c = c->parent()) {
        chainInverse[depth] = glm::inverse(c->localRotation());
        chain[depth++] = c;
    }
    // A full array may mean that the chain was cut off, so 64 levels or more go through the world
    // setters.
    const bool shortChain = depth < 64;
    // The skip test needs every bone straight under the root and a chain of at most
    // kTrackedLevels.
    bool allStraight = shortChain && depth <= kTrackedLevels;
    for (int i = 0; i < boundCount_; ++i) {
        BoundBone& b = bound_[static_cast<std::size_t>(i)];
        const HumanBone bone = b.bone;
        Transform* t = BoundTransform(b);
        // Left null for a missing bone and for one bound to the root itself, which is not moved.
        b.written = t == &root ? nullptr : t;
        if (!t || t == &root) {
            if (t) allStraight = false;
            continue;
        }
        const Mat4& m = posed[bone];
        Quat q = glm::quat_cast(m);
        // Multiplied on the right, so the grip turns within the hand's own axes.
        if (bone == HumanBone::LeftHand || bone == HumanBone::RightHand) q = q * HandGrip();
        const Quat world = rootRotation * q;
        if (t->parent() != &root || !shortChain) {
            t->SetPosition(root.TransformPoint(Vec3(m[3])));
            t->SetRotation(world);
            allStraight = false;
            continue;
        }
        // Out to the world from the root upward, then back in from the top down, the root
        // included. With a single level at position 10 and scale 2, 1 becomes 12 and then (12 -
        // 10) / 2 = 1 again; the detour matters only for rounding.
        Vec3 p(m[3]);
        for (int k = 0; k < depth; ++k)
            p = chain[k]->localPosition() + chain[k]->localRotation() * (chain[k]->localScale() * p);
        for (int k = depth - 1; k >= 0; --k)
            p = (chainInverse[k] * (p - chain[k]->localPosition())) / chain[k]->localScale();
        t->SetLocalPosition(p);
        t->SetLocalRotation(glm::normalize(rootInverse * world));
        // Read back from the transform, so the later comparison is with what it really holds.
        b.position = t->localPosition();
        b.rotation = t->localRotation();
    }
    if (!allStraight) return;
    for (int i = 0; i < depth; ++i)
        writtenChain_[static_cast<std::size_t>(i)] = {chain[i], chain[i]->localPosition(), chain[i]->localScale(),
                                                      chain[i]->localRotation()};
    // Only the needed bones are kept, the same ones PoseUnchanged compares.
    for (std::size_t i = 0; i < kSkeletonBones.size(); ++i)
        if (neededBones_ & (1u << static_cast<unsigned>(kSkeletonBones[i]))) keptBones_[i] = next[kSkeletonBones[i]];
    keptOffset_ = next.offset;
    keptTilt_ = next.tilt;
    keptLift_ = next.lift;
    writtenLevels_ = depth;
    writtenBound_ = bound;
    writtenValid_ = true;
}

// Fades only on a humanoid controller that already has a state, and only for a positive duration.
// One old state is kept: switching in the middle of a fade blends from the state just left and
// drops the one before it.
void Animator::EnterState(int state, double fade) {
    if (def_ && def_->humanoid && state_ >= 0 && fade > 0) {
        fromState_ = state_;
        fromTime_ = stateTime_;
        fadeElapsed_ = 0;
        fadeDuration_ = fade;
    } else {
        fromState_ = -1;
        fadeDuration_ = 0;
    }
    state_ = state;
    stateTime_ = 0;
    // Just below zero, so events at time 0 run on the state's first step.
    lastNormalized_ = -2 * kTimeEpsilon;
    // Counts re-entry of the same state too, which comparing state indices would miss.
    ++entry_;
}

const std::string& Animator::currentStateName() const {
    if (!def_ || state_ < 0) return kEmpty;
    return def_->states[static_cast<std::size_t>(state_)].name;
}

// Not wrapped for looping states: 2.5 is the middle of the third pass.
double Animator::normalizedTime() const {
    if (!def_ || state_ < 0) return 0;
    return stateTime_ / def_->states[static_cast<std::size_t>(state_)].length;
}

// Restarts the state even if it is already playing, fading over the controller's crossFade. An
// unknown name is logged and leaves the current state running.
void Animator::Play(const std::string& stateName) {
    EnsureController();
    if (!def_) {
        LogOnce("play:" + stateName, Who() + ": Play(\"" + stateName + "\") but it has no controller");
        return;
    }
    int s = def_->FindState(stateName);
    if (s < 0) {
        LogOnce("play:" + stateName, Who() + ": Play(\"" + stateName + "\"): no state named \"" + stateName +
                                         "\" in controller " + def_->file);
        return;
    }
    EnterState(s, def_->crossFade);
}

// Returns -1 for a missing controller, an unknown name or the wrong type, each logged. Setters
// then do nothing, and getters return false or 0.
int Animator::ParamIndex(const std::string& name, AnimatorParameterType wanted, const char* what) const {
    // Another component's Awake may come first; the controller is loaded on first use then.
    const_cast<Animator*>(this)->EnsureController();
    if (!def_) {
        LogOnce("param:" + name, Who() + ": " + what + "(\"" + name + "\") but it has no controller");
        return -1;
    }
    int i = def_->FindParameter(name);
    if (i < 0) {
        LogOnce("param:" + name, Who() + ": " + what + "(\"" + name + "\"): controller " + def_->file +
                                     " has no parameter named \"" + name + "\"");
        return -1;
    }
    auto type = def_->parameters[static_cast<std::size_t>(i)].type;
    if (type != wanted) {
        LogOnce("param:" + name, Who() + ": " + what + "(\"" + name + "\"): the parameter is a " +
                                     std::string(EnumName(type)) + ", not a " + std::string(EnumName(wanted)));
        return -1;
    }
    return i;
}

void Animator::SetTrigger(const std::string& name) {
    int i = ParamIndex(name, AnimatorParameterType::Trigger, "SetTrigger");
    // All parameter types share one list of doubles. A trigger stays at 1 until a transition that
    // tests it is taken or ResetTrigger clears it.
    if (i >= 0) values_[static_cast<std::size_t>(i)] = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    int i = ParamIndex(name, AnimatorParameterType::Trigger, "ResetTrigger");
    if (i >= 0) values_[static_cast<std::size_t>(i)] = 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    int i = ParamIndex(name, AnimatorParameterType::Bool, "SetBool");
    if (i >= 0) values_[static_cast<std::size_t>(i)] = value ? 1 : 0;
}
bool Animator::GetBool(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Bool, "GetBool");
    return i >= 0 && values_[static_cast<std::size_t>(i)] != 0;
}
void Animator::SetFloat(const std::string& name, float value) {
    int i = ParamIndex(name, AnimatorParameterType::Float, "SetFloat");
    if (i >= 0) values_[static_cast<std::size_t>(i)] = value;
}
float Animator::GetFloat(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Float, "GetFloat");
    return i >= 0 ? static_cast<float>(values_[static_cast<std::size_t>(i)]) : 0.0f;
}
void Animator::SetInteger(const std::string& name, int value) {
    int i = ParamIndex(name, AnimatorParameterType::Int, "SetInteger");
    if (i >= 0) values_[static_cast<std::size_t>(i)] = value;
}
int Animator::GetInteger(const std::string& name) const {
    int i = ParamIndex(name, AnimatorParameterType::Int, "GetInteger");
    // A double holds every 32-bit int exactly, so the value comes back unchanged.
    return i >= 0 ? static_cast<int>(values_[static_cast<std::size_t>(i)]) : 0;
}
// Unlike the getters, this neither loads the controller nor logs, so it is false until a
// controller is set.
bool Animator::HasParameter(const std::string& name) const { return def_ && def_->FindParameter(name) >= 0; }

// The name comes from the animator's own bindings first, then from the controller, then from the
// bone's enum name. If a bone is bound twice, the last binding wins. Only a found object is
// cached, so a missing one is searched for on each call and can appear later.
Transform* Animator::GetBoneTransform(HumanBone bone) {
    Ref<GameObject>& cached = boneCache_[static_cast<std::size_t>(bone)];
    if (GameObject* go = cached.get()) return &go->transform();
    std::string name(EnumName(bone));
    bool configured = false;
    for (auto& b : bones)
        if (b.bone == bone) {
            name = b.name;
            configured = true;
        }
    if (!configured && def_) {
        if (auto it = def_->bones.find(bone); it != def_->bones.end()) name = it->second;
    }
    // A name with a slash is taken as a path from this object; any other is searched for at every
    // depth below it.
    Transform* found = name.find('/') != std::string::npos ? transform().Find(name) : FindByName(transform(), name);
    if (found) cached = Ref<GameObject>(&found->gameObject());
    return found;
}

bool Animator::ConditionHolds(const AnimatorConditionDef& c) const {
    double v = values_[static_cast<std::size_t>(c.parameter)];
    switch (c.mode) {
        case AnimatorConditionMode::If: return v != 0;
        case AnimatorConditionMode::IfNot: return v == 0;
        case AnimatorConditionMode::Greater: return v > c.value;
        case AnimatorConditionMode::Less: return v < c.value;
        // An exact comparison of doubles, without tolerance.
        case AnimatorConditionMode::Equals: return v == c.value;
        case AnimatorConditionMode::NotEqual: return v != c.value;
    }
    return false;
}

// Takes the first transition in list order whose tests all hold, so order is priority, and at most
// one is taken per call.
bool Animator::TryTransition() {
    for (auto& t : def_->transitions) {
        // A negative source means any state. Such a transition would restart its own target again
        // and again while its conditions hold, so the next line skips that unless it is allowed.
        if (t.from >= 0 && t.from != state_) continue;
        if (t.from < 0 && t.to == state_ && !t.canTransitionToSelf) continue;
        // Compared with the unwrapped time: with an exit time of 0.9, a looping state may leave at
        // any moment from 0.9 on, not only near the end of each pass.
        if (t.exitTime && normalizedTime() + kTimeEpsilon < *t.exitTime) continue;
        bool all = std::all_of(t.conditions.begin(), t.conditions.end(),
                               [this](const AnimatorConditionDef& c) { return ConditionHolds(c); });
        if (!all) continue;
        // Uses up only the triggers this transition tested; others stay set for a later one.
        for (auto& c : t.conditions)
            if (def_->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                values_[static_cast<std::size_t>(c.parameter)] = 0;
        EnterState(t.to, t.duration.value_or(def_->crossFade));
        return true;
    }
    return false;
}

// Fires events after from and up to and including to, both shifted by the epsilon, so steps that
// meet end to end fire each event once. A looping step from 0.95 to 1.05 covers passes 0 and 1: an
// event at 0.98 fires in pass 0, then one at 0 as 0 + 1. With time standing still or running
// backward, nothing fires.
void Animator::FireEvents(double from, double to) {
    const auto& state = def_->states[static_cast<std::size_t>(state_)];
    if (state.events.empty() || to <= from) return;
    const std::uint64_t entry = entry_;
    // Passes this step touched: only the first for a non-looping state.
    auto firstPass = static_cast<long long>(std::floor(std::max(0.0, from + kTimeEpsilon)));
    auto lastPass = static_cast<long long>(std::floor(to + kTimeEpsilon));
    // Time runs on past the end of a non-looping state, but its events belong to pass 0 alone.
    if (!state.loop) lastPass = std::min(lastPass, 0LL);
    for (long long pass = firstPass; pass <= lastPass; ++pass) {
        for (const auto& ev : state.events) {
            double at = static_cast<double>(pass) + ev.time;
            if (!(at > from + kTimeEpsilon && at <= to + kTimeEpsilon)) continue;
            bool received = false;
            std::string problem;
            auto name = ParseCallName(ev.op, false, &problem);
            if (!name) {
                LogOnce("event-name:" + state.name + ":" + ev.op,
                        Who() + ": animation event \"" + ev.op + "\" of state \"" + state.name + "\": " + problem);
                continue;
            }
            // Receivers may add components or remove us; take them before the first call.
            std::vector<Ref<Component>> receivers;
            for (Component* c : FindReceivers(gameObject(), *name)) receivers.emplace_back(c);
            for (auto& ref : receivers) {
                Component* c = ref.get();
                // An earlier receiver may have destroyed this one.
                if (!c || c->IsDestroyed()) continue;
                received = true;
                // A failed call is logged, and the remaining receivers still get theirs.
                if (auto error = CallOperation(*c, name->op, ev.args.is_null() ? Json() : ev.args))
                    LogOnce("event-error:" + state.name + ":" + ev.op,
                            Who() + ": animation event \"" + ev.op + "\" of state \"" + state.name + "\": " + *error);
                if (IsDestroyed() || entry_ != entry) return;  // the receiver switched state or removed us
            }
            if (!received) {
                // Called only for the reason it writes into problem.
                FindReceiver(gameObject(), *name, &problem);
                LogOnce("event:" + state.name + ":" + ev.op,
                        Who() + ": animation event \"" + ev.op + "\" of state \"" + state.name + "\": " + problem);
            }
        }
    }
}

// Events come before the transition, so those in a state's last stretch still fire before it is
// left. If an event already switched the state, no transition is tried in this step. The pose
// comes last and so shows the state the step ended in.
void Animator::Advance(double dt) {
    if (!def_ || state_ < 0) return;
    const auto& state = def_->states[static_cast<std::size_t>(state_)];
    stateTime_ += dt * static_cast<double>(speed);
    // The state being left keeps moving while it fades out. The fade runs on the same scaled time,
    // so at speed 2 a fade of 0.2 s takes 0.1 s.
    fromTime_ += dt * static_cast<double>(speed);
    fadeElapsed_ += dt * static_cast<double>(speed);
    double now = stateTime_ / state.length;
    double from = lastNormalized_;
    // Stored before the events run: a receiver that enters a state resets it, and a later store
    // would overwrite that.
    lastNormalized_ = now;
    const std::uint64_t entry = entry_;
    FireEvents(from, now);
    if (!IsDestroyed() && entry_ == entry) TryTransition();
    if (!IsDestroyed() && def_ && def_->humanoid) ApplyPose();
}

// Only hints to the processor; no state changes. The far call asks for the animator's own memory,
// and the near call, one animator later, follows the pointers found there.
void Animator::PrefetchStep(bool far) const {
    if (far) {
        __builtin_prefetch(this);
        __builtin_prefetch(&stateTime_);
        __builtin_prefetch(&controllerBoneMask_);
        for (int i = 0; i < boundCount_ && i < 4; ++i) __builtin_prefetch(&bound_[static_cast<std::size_t>(i)]);
        return;
    }
    __builtin_prefetch(token().get());
    const GameObject& go = gameObject();
    __builtin_prefetch(&go);
    __builtin_prefetch(&go.transform());
    __builtin_prefetch(values_.data());
    for (int i = 0; i < boundCount_; ++i) {
        const BoundBone& b = bound_[static_cast<std::size_t>(i)];
        __builtin_prefetch(b.object.token().get());
        // The address the last step wrote: prefetching never reads it, so a stale one is harmless.
        if (b.written) __builtin_prefetch(b.written);
    }
}

// ---- AnimationSystem ----

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {}

// Failures are cached like successes: a missing or broken file is read once, and each later caller
// gets the same error text. The error is written only when no definition is returned.
std::shared_ptr<const AnimatorControllerDef> AnimationSystem::LoadController(const std::string& path,
                                                                             std::string* error) {
    auto it = cache_.find(path);
    if (it == cache_.end()) {
        Cached entry;
        std::filesystem::path full = engine_.contentDir() / path;
        std::ifstream in;
        if (auto problem = ContentPathProblem(path)) entry.error = QuoteForLog(path) + ": " + *problem;
        else in.open(full, std::ios::binary);
        // An unopened stream does not test as failed, so without this branch a rejected path would
        // go on to be parsed as empty text.
        if (!entry.error.empty()) {
        } else if (!in) {
            entry.error = path + ": animator controller file not found in " + engine_.contentDir().string();
        } else {
            std::stringstream text;
            text << in.rdbuf();
            std::string parseError;
            auto parsed = ParseJson(text.str(), path, &parseError);
            if (!parsed) {
                entry.error = parseError;
            } else {
                const Json& json = *parsed;
                std::vector<std::string> problems;
                entry.def = AnimatorControllerDef::Parse(json, path, &problems);
                // Joins all problems into one message, separated by semicolons.
                for (auto& p : problems) entry.error += (entry.error.empty() ? "" : "; ") + p;
            }
        }
        it = cache_.emplace(path, std::move(entry)).first;
    }
    if (!it->second.def && error) *error = it->second.error;
    return it->second.def;
}

// An animator has at most one slot, so it cannot be stepped twice in a frame.
void AnimationSystem::Add(Animator& animator) {
    if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end()) animators_.push_back(&animator);
}

void AnimationSystem::Remove(Animator& animator) {
    // Slots are cleared, not erased: Remove may run from an event inside Update's loop.
    for (auto& a : animators_)
        if (a == &animator) a = nullptr;
}

// Clears the slot of a destroyed animator, so the list keeps no pointer to it.
void AnimationSystem::ComponentDestroyed(Component& component) {
    if (auto* a = dynamic_cast<Animator*>(&component)) Remove(*a);
}

void AnimationSystem::Update() {
    const double dt = engine_.time().deltaTime;
    const std::size_t count = animators_.size();  // ones added during the loop start next frame
    // Characters are stepped once a frame each, so their state is rarely still in the cache:
    // ask for the one after next, and for what the next one points at, while this one steps.
    // Ones removed meanwhile are null; a destroyed one's memory lives to the end of the frame.
    auto prefetch = [&](std::size_t i, bool far) {
        if (i < count)
            if (const Animator* a = animators_[i]) a->PrefetchStep(far);
    };
    // The loop asks two ahead and one ahead, so the first two animators must be asked for here.
    prefetch(0, true);
    prefetch(1, true);
    prefetch(0, false);
    // Goes by index because an animator enabled during a step is appended, which may move the
    // list's memory.
    for (std::size_t i = 0; i < count; ++i) {
        prefetch(i + 2, true);
        prefetch(i + 1, false);
        Animator* a = animators_[i];
        if (!a || a->IsDestroyed() || !a->isActiveAndEnabled()) continue;
        a->Advance(dt);
    }
    // Cleared slots are dropped only now, when no index into the list is in use.
    std::erase(animators_, nullptr);
}

}  // namespace engine
