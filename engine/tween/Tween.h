#pragma once
// Tweens: a value moves from where it is to a target over a duration, after an optional delay,
// along an easing curve, and a callback runs when it arrives.
//
// Set-up by the host, once:
//     engine::RegisterTweenTypes();
//     engine.AddSubsystem<engine::TweenSystem>(engine);
//
//     Tween::Scale(go, Vec3(1), 0.3f).SetDelay(0.1f).SetEase(Ease::BackOut).OnComplete([] { ... });
//     Tween::Move(coin, target->transform().position(), 1.0f).SetEase(Ease::BackIn);
//     Tween::Vec2To([w] { return w->anchoredPosition; }, [w](Vec2 v) { w->anchoredPosition = v; },
//                   Vec2(0, 40), 0.5f).SetTarget(w);
//
// Timing: tweens advance in the subsystem Update phase by game time (scaled), or real frame
// time with SetUnscaled(). A tween made during a frame advances by that frame's time already.
// The start value is read when the delay ends, so a tween queued behind another starts from
// where the first one left the value. The last step sets the target value exactly and then runs
// OnComplete. Default easing is QuadOut.
//
// Lifetime: a tween on an object (Scale, Move, Rotate, or SetLink) ends silently when the object
// is destroyed. When a scene unloads, every tween ends except those linked to objects kept across
// loads. `Kill(target)` ends the tweens of a target (GameObject* or the key given to SetTarget).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/tween/Ease.h"

namespace engine {

/// Registers the tween facility's types (none are components yet; kept for the host's uniform
/// start-up).
void RegisterTweenTypes();

enum class LoopType { Restart, Yoyo };

struct TweenState;
class TweenSystem;

/// A handle to a tween: configure it right after creation (before the next TweenSystem update).
/// Handles stay valid after the tween ends; their calls then do nothing.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<TweenState> state) : state_(std::move(state)) {}

    /// Seconds (game or real, as the tween counts) before it starts.
    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetEase(Ease ease);
    TweenHandle& OnComplete(std::function<void()> callback);
    /// Counts real frame time instead of game time (keeps moving in slow motion and pause).
    TweenHandle& SetUnscaled(bool unscaled = true);
    /// Plays `loops` times (-1: forever); Yoyo plays every other loop backwards.
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    /// The key `Tween::Kill` and `Tween::IsTweening` find it by.
    TweenHandle& SetTarget(const void* key);
    /// Ends the tween silently when `object` is destroyed.
    TweenHandle& SetLink(GameObject* object);

    /// Ends it now; with `complete` it first jumps to its end value and runs OnComplete.
    void Kill(bool complete = false);
    /// Not yet finished or killed.
    bool IsActive() const;

private:
    std::shared_ptr<TweenState> state_;
};

/// Makes tweens on the engine of their target (value tweens: Engine::Current()).
class Tween {
public:
    /// Local scale to `to`.
    static TweenHandle Scale(GameObject* target, const Vec3& to, float duration);
    /// World position to `to`.
    static TweenHandle Move(GameObject* target, const Vec3& to, float duration);
    static TweenHandle MoveLocal(GameObject* target, const Vec3& to, float duration);
    /// World rotation to Euler angles `to` (degrees), along the shortest arc.
    static TweenHandle Rotate(GameObject* target, const Vec3& to, float duration);
    static TweenHandle RotateLocal(GameObject* target, const Vec3& to, float duration);

    /// Any value through a getter and a setter (UI anchored positions, alphas, fills...). The
    /// key defaults to none; give one with SetTarget (and SetLink when the setter holds an object).
    static TweenHandle Float(std::function<float()> get, std::function<void(float)> set, float to, float duration);
    static TweenHandle Vec2To(std::function<Vec2()> get, std::function<void(Vec2)> set, const Vec2& to,
                              float duration);
    static TweenHandle Vec3To(std::function<Vec3()> get, std::function<void(Vec3)> set, const Vec3& to,
                              float duration);
    static TweenHandle ColorTo(std::function<Color()> get, std::function<void(Color)> set, const Color& to,
                               float duration);

    /// Ends every tween of `target`; returns how many. With `complete`, each jumps to its end.
    static int Kill(const void* target, bool complete = false);
    static bool IsTweening(const void* target);
};

/// Runs the tweens of one engine.
class TweenSystem : public Subsystem {
public:
    explicit TweenSystem(Engine& engine) : engine_(engine) {}

    /// Starts a tween. `begin` runs when the delay ends and returns the function that applies
    /// an eased progress (0 is the start value, 1 exactly the target). Used by Tween's makers.
    TweenHandle Add(const void* key, GameObject* link, float duration,
                    std::function<std::function<void(float)>()> begin);

    int Kill(const void* target, bool complete = false);
    bool IsTweening(const void* target) const;
    void KillAll();
    /// Tweens not yet finished or killed.
    std::size_t activeCount() const;

    void Update() override;
    void SceneUnloading() override;

private:
    Engine& engine_;
    std::vector<std::shared_ptr<TweenState>> tweens_;
};

}  // namespace engine
