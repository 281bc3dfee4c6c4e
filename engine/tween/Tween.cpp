/*
 * Moves values over time in two stages: a begin function that captures the start value once the
 * delay is over, and the apply function it returns, which is called with eased progress on later
 * updates. The makers in Tween build these closures and TweenSystem::Add stores them in a
 * TweenState that the system and the handle share, so set-up calls on the handle reach the running
 * tween. Ending a tween only raises its done flag; the entry leaves the list at the end of the
 * next Update. Finish is the single path that sets the end value and runs the completion callback.
 */
#include "engine/tween/Tween.h"

#include <cmath>
#include <limits>

#include "engine/core/Log.h"

namespace engine {

// Internal state of one tween, shared by the system and the handles.
struct TweenState {
    float delay = 0;
    float duration = 0;
    Ease ease = Ease::QuadOut;
    bool unscaled = false;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    std::function<void()> onComplete;
    // Compared by address only and never dereferenced, so it may point to anything. Null means
    // that no key search finds the tween.
    const void* key = nullptr;
    Ref<GameObject> link;
    // Tells a tween that never had a link from one whose object is gone; `link` tests false in
    // both cases.
    bool linked = false;

    std::function<std::function<void(float)>()> begin;
    // Empty until Start has run, and also afterwards when `begin` found its object gone, so
    // callers test it first.
    std::function<void(float)> apply;
    // Includes the delay: the position within the loops is `elapsed - delay`.
    double elapsed = 0;
    bool started = false;
    bool done = false;  // finished or killed

    bool LinkLost() const { return linked && !link; }

    void Start() {
        // Set before `begin` runs, so a getter that ends this same tween cannot make `begin` run a
        // second time.
        started = true;
        if (begin) apply = begin();
    }
    // The value the last loop ends on: the start for an even number of yoyo loops.
    float EndProgress() const { return loopType == LoopType::Yoyo && loops > 0 && loops % 2 == 0 ? 0.0f : 1.0f; }

    void Finish(bool runCallback) {
        // Set before any outside code runs: a setter or callback that kills the same key then
        // skips this tween instead of finishing it again.
        done = true;
        if (LinkLost()) return;
        // A tween completed during its delay has not read its start value yet, and without this
        // there would be nothing to apply.
        if (!started) Start();
        if (apply) apply(EndProgress());
        if (runCallback && onComplete) {
            // Moved to a local so that the callback may call OnComplete on its own handle without
            // destroying the function being run. What it captured is released when this block
            // ends.
            auto callback = std::move(onComplete);
            onComplete = nullptr;
            callback();
        }
    }
};

namespace {

// Frame times accumulate with rounding error (sixty steps of 1/60 fall just short of 1), so a
// tween counts as arrived within this many seconds.
constexpr double kTimeEpsilon = 1e-6;

// The ends are returned as they are because a + (b - a) can miss b by rounding. Between them `u`
// may lie outside 0..1 with curves that overshoot, and the result then goes past `a` or `b`.
template <class V>
V Lerp(const V& a, const V& b, float u) {
    if (u == 0.0f) return a;
    if (u == 1.0f) return b;
    return a + (b - a) * u;
}

Color LerpColor(const Color& a, const Color& b, float u) {
    if (u == 0.0f) return a;
    if (u == 1.0f) return b;
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a + (b.a - a.a) * u};
}

// glm::slerp takes the shorter arc, negating one quaternion where needed. The exact end returns
// `b` with its own sign, which is the same rotation.
Quat SlerpExact(const Quat& a, const Quat& b, float u) {
    if (u == 0.0f) return a;
    if (u == 1.0f) return b;
    return glm::slerp(a, b, u);
}

TweenSystem* SystemOf(Engine* engine, const char* what) {
    TweenSystem* system = engine ? engine->Get<TweenSystem>() : nullptr;
    if (!system) {
        // One flag serves all makers, so only the first call without a system is logged, whichever
        // maker it came from.
        static bool logged = false;
        if (!logged) Log::Error(std::string("Tween::") + what + ": no TweenSystem in the engine; the tween does nothing");
        logged = true;
    }
    return system;
}

// Uses the target both as key and as link, so Kill(target) finds the tween and the object's
// destruction ends it. A null or destroyed target gives an empty handle, on which chained set-up
// calls do nothing.
TweenHandle ObjectTween(GameObject* target, const char* what, float duration,
                        std::function<std::function<void(float)>(GameObject&)> make) {
    if (!target || target->IsDestroyed()) return {};
    TweenSystem* system = SystemOf(&target->engine(), what);
    if (!system) return {};
    Ref<GameObject> ref(target);
    // Runs only after the delay, when the object may be gone; hence the captured Ref instead of
    // the raw pointer.
    return system->Add(target, target, duration, [ref, make]() -> std::function<void(float)> {
        if (!ref) return {};
        return make(*ref);
    });
}

template <class V, class L>
TweenHandle ValueTween(std::function<V()> get, std::function<void(V)> set, V to, float duration, L lerp,
                       const char* what) {
    // There is no target object to take an engine from, so the current one is used.
    TweenSystem* system = SystemOf(Engine::Current(), what);
    if (!system || !get || !set) return {};
    return system->Add(nullptr, nullptr, duration, [get, set, to, lerp]() -> std::function<void(float)> {
        V from = get();
        return [from, to, set, lerp](float u) { set(lerp(from, to, u)); };
    });
}

}  // namespace

void RegisterTweenTypes() {}

// ---- TweenHandle ----

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (state_) state_->delay = std::max(0.0f, seconds);
    return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (state_) state_->ease = ease;
    return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (state_) state_->onComplete = std::move(callback);
    return *this;
}
TweenHandle& TweenHandle::SetUnscaled(bool unscaled) {
    if (state_) state_->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (state_) {
        // Zero counts as one play and any negative number becomes -1, so SetLoops(-5) repeats
        // forever.
        state_->loops = loops == 0 ? 1 : (loops < 0 ? -1 : loops);
        state_->loopType = type;
    }
    return *this;
}
TweenHandle& TweenHandle::SetTarget(const void* key) {
    // A tween has one key: on an object tween this replaces the object, and Kill(object) no longer
    // finds it.
    if (state_) state_->key = key;
    return *this;
}
TweenHandle& TweenHandle::SetLink(GameObject* object) {
    if (state_) {
        state_->link = Ref<GameObject>(object);
        // Passing null removes the link, including the one an object tween gets when it is made.
        state_->linked = object != nullptr;
    }
    return *this;
}
void TweenHandle::Kill(bool complete) {
    if (!state_ || state_->done) return;
    if (complete) state_->Finish(true);
    else state_->done = true;
}
// Checks the link too, because a tween whose object has just been destroyed is not marked done
// until the next Update.
bool TweenHandle::IsActive() const { return state_ && !state_->done && !state_->LinkLost(); }

// ---- Tween ----

TweenHandle Tween::Scale(GameObject* target, const Vec3& to, float duration) {
    return ObjectTween(target, "Scale", duration, [to](GameObject& go) -> std::function<void(float)> {
        Ref<GameObject> ref(&go);
        Vec3 from = go.transform().localScale();
        return [ref, from, to](float u) {
            // The closure checks its own Ref because SetLink can point the tween's link at another
            // object or at none.
            if (ref) ref->transform().SetLocalScale(Lerp(from, to, u));
        };
    });
}

TweenHandle Tween::Move(GameObject* target, const Vec3& to, float duration) {
    return ObjectTween(target, "Move", duration, [to](GameObject& go) -> std::function<void(float)> {
        Ref<GameObject> ref(&go);
        Vec3 from = go.transform().position();
        return [ref, from, to](float u) {
            // Each step writes a world position, so the path stays fixed in the world even while
            // the parent moves; MoveLocal travels with the parent.
            if (ref) ref->transform().SetPosition(Lerp(from, to, u));
        };
    });
}

TweenHandle Tween::MoveLocal(GameObject* target, const Vec3& to, float duration) {
    return ObjectTween(target, "MoveLocal", duration, [to](GameObject& go) -> std::function<void(float)> {
        Ref<GameObject> ref(&go);
        Vec3 from = go.transform().localPosition();
        return [ref, from, to](float u) {
            if (ref) ref->transform().SetLocalPosition(Lerp(from, to, u));
        };
    });
}

TweenHandle Tween::Rotate(GameObject* target, const Vec3& to, float duration) {
    // The angles become one orientation, so full turns are lost: from 0, a goal of 270 degrees
    // about one axis turns 90 degrees the other way, and 360 does not turn at all.
    Quat goal = EulerDegrees(to);
    return ObjectTween(target, "Rotate", duration, [goal](GameObject& go) -> std::function<void(float)> {
        Ref<GameObject> ref(&go);
        Quat from = go.transform().rotation();
        return [ref, from, goal](float u) {
            if (ref) ref->transform().SetRotation(SlerpExact(from, goal, u));
        };
    });
}

TweenHandle Tween::RotateLocal(GameObject* target, const Vec3& to, float duration) {
    Quat goal = EulerDegrees(to);
    return ObjectTween(target, "RotateLocal", duration, [goal](GameObject& go) -> std::function<void(float)> {
        Ref<GameObject> ref(&go);
        Quat from = go.transform().localRotation();
        return [ref, from, goal](float u) {
            if (ref) ref->transform().SetLocalRotation(SlerpExact(from, goal, u));
        };
    });
}

TweenHandle Tween::Float(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    return ValueTween<float>(std::move(get), std::move(set), to, duration, Lerp<float>, "Float");
}
TweenHandle Tween::Vec2To(std::function<Vec2()> get, std::function<void(Vec2)> set, const Vec2& to, float duration) {
    return ValueTween<Vec2>(std::move(get), std::move(set), to, duration, Lerp<Vec2>, "Vec2To");
}
TweenHandle Tween::Vec3To(std::function<Vec3()> get, std::function<void(Vec3)> set, const Vec3& to, float duration) {
    return ValueTween<Vec3>(std::move(get), std::move(set), to, duration, Lerp<Vec3>, "Vec3To");
}
TweenHandle Tween::ColorTo(std::function<Color()> get, std::function<void(Color)> set, const Color& to,
                           float duration) {
    return ValueTween<Color>(std::move(get), std::move(set), to, duration, LerpColor, "ColorTo");
}

int Tween::Kill(const void* target, bool complete) {
    Engine* e = Engine::Current();
    TweenSystem* system = e ? e->Get<TweenSystem>() : nullptr;
    // Without an engine or system there is nothing to end, so this returns 0 and, unlike the
    // makers, logs nothing.
    return system ? system->Kill(target, complete) : 0;
}

bool Tween::IsTweening(const void* target) {
    Engine* e = Engine::Current();
    TweenSystem* system = e ? e->Get<TweenSystem>() : nullptr;
    return system && system->IsTweening(target);
}

// ---- TweenSystem ----

TweenHandle TweenSystem::Add(const void* key, GameObject* link, float duration,
                             std::function<std::function<void(float)>()> begin) {
    auto state = std::make_shared<TweenState>();
    state->key = key;
    // A negative duration counts as zero, which arrives on the first update after the delay.
    state->duration = std::max(0.0f, duration);
    state->begin = std::move(begin);
    if (link) {
        state->link = Ref<GameObject>(link);
        state->linked = true;
    }
    tweens_.push_back(state);
    return TweenHandle(state);
}

int TweenSystem::Kill(const void* target, bool complete) {
    // Null is the key of value tweens without a target; without this check Kill(nullptr) would end
    // all of those.
    if (!target) return 0;
    int count = 0;
    // Index loop: a completion callback may start new tweens.
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        // Holds a copy of the pointer, because a callback that adds a tween can reallocate the
        // vector.
        auto state = tweens_[i];
        if (state->done || state->key != target) continue;
        ++count;
        if (complete) state->Finish(true);
        else state->done = true;
    }
    return count;
}

bool TweenSystem::IsTweening(const void* target) const {
    if (!target) return false;
    for (auto& s : tweens_)
        if (!s->done && !s->LinkLost() && s->key == target) return true;
    return false;
}

void TweenSystem::KillAll() {
    // Leaves the vector itself alone, so a callback may call this while Update is looping. No end
    // values are set and no callbacks run.
    for (auto& s : tweens_) s->done = true;
}

std::size_t TweenSystem::activeCount() const {
    std::size_t n = 0;
    for (auto& s : tweens_)
        if (!s->done && !s->LinkLost()) ++n;
    return n;
}

void TweenSystem::SceneUnloading() {
    // A tween survives only through a live link to an object whose handle is -1. A value tween
    // without a link ends here whatever its key is.
    for (auto& s : tweens_)
        if (!(s->linked && s->link && s->link->sceneHandle == -1)) s->done = true;
}

void TweenSystem::Update() {
    const Time& time = engine_.time();
    // Fixed before the loop, so tweens added by callbacks during this pass first advance in the
    // next Update.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<TweenState> s = tweens_[i];  // a callback may grow the vector
        if (s->done) continue;
        if (s->LinkLost()) {
            s->done = true;
            continue;
        }
        s->elapsed += s->unscaled ? time.unscaledDeltaTime : time.deltaTime;
        if (s->elapsed + kTimeEpsilon < s->delay) continue;
        if (!s->started) s->Start();
        // Time beyond the delay carries into the first loop. The max covers a start let through by
        // the epsilon a hair early.
        const double t = std::max(0.0, s->elapsed - s->delay);
        // Infinity keeps endless tweens from ever passing the arrival test; multiplying by -1
        // would end them at once.
        const double total = s->loops < 0 ? std::numeric_limits<double>::infinity()
                                          : static_cast<double>(s->duration) * s->loops;
        if (t + kTimeEpsilon >= total) {
            s->Finish(true);
            continue;
        }
        if (s->duration <= 0) continue;  // endless loops of nothing
        double loop = std::floor(t / s->duration);
        // With duration 0.5 and t = 0.7, loop is 1 and p is 0.4. Yoyo mirrors that odd loop to 0.6
        // before easing, so the way back retraces the same curve.
        auto p = static_cast<float>((t - loop * s->duration) / s->duration);
        if (s->loopType == LoopType::Yoyo && static_cast<long long>(loop) % 2 == 1) p = 1.0f - p;
        if (s->apply) s->apply(Evaluate(s->ease, p));
    }
    // Removal waits until the loop is over, which keeps its indices valid. A handle still holding
    // the state can go on asking IsActive.
    std::erase_if(tweens_, [](const std::shared_ptr<TweenState>& s) { return s->done; });
}

}  // namespace engine
