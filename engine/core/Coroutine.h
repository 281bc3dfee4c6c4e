#pragma once
// Timed sequences as C++20 coroutines.
//
//     engine::Task EnemyManager::WaveEnd() {
//         co_await engine::WaitForSeconds(1.5f);      // game time, stretched by the time scale
//         co_await engine::WaitForSecondsRealtime(1); // real time
//         co_await engine::NextFrame();
//         co_await engine::WaitUntil([this] { return ready; });
//         co_await OtherSequence();                   // runs a nested sequence to its end
//     }
//     StartCoroutine(WaveEnd());
//
// A sequence belongs to the component that started it and ends with it (destroyed, or its
// object deactivated). After a wait the scene may have changed: re-check held objects through
// their `Ref`s. Sequences resume after every component's Update of the frame (end-of-frame
// waits after LateUpdate), in the order they were started.
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

/// How a suspended sequence waits.
enum class WaitKind { None, GameTime, RealTime, NextFrame, EndOfFrame, Until, Child };

/// Scheduler-side state of one started sequence (root and its nested children).
struct SequenceState {
    int id = 0;
    std::coroutine_handle<> root;
    std::coroutine_handle<> leaf;  // the innermost running coroutine, resumed on wake
    WaitKind wait = WaitKind::None;
    double wakeAt = 0;             // game or real seconds
    long long wakeFrame = 0;
    std::function<bool()> until;
    bool done = false;
    bool stopped = false;
};

struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
};
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
};
struct NextFrame {};
struct WaitForEndOfFrame {};
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};

/// Registers the current wait of a sequence with its scheduler; defined in the scheduler.
void ArmWait(SequenceState& state, WaitKind kind, double seconds, std::function<bool()> until);

class [[nodiscard]] Task {
public:
    struct promise_type {
        SequenceState* state = nullptr;
        std::coroutine_handle<> continuation;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                // After an error the whole chain ends: the awaiting sequence does not carry on.
                if (p.continuation && !(p.state && p.state->done)) {
                    if (p.state) p.state->leaf = p.continuation;
                    return p.continuation;
                }
                if (p.state) p.state->done = true;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        template <class W>
        struct WaitAwaiter {
            SequenceState* state;
            WaitKind kind;
            double seconds;
            std::function<bool()> until;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) {
                state->leaf = h;
                ArmWait(*state, kind, seconds, std::move(until));
            }
            void await_resume() const noexcept {}
        };
        WaitAwaiter<WaitForSeconds> await_transform(WaitForSeconds w) {
            return {state, WaitKind::GameTime, w.seconds, {}};
        }
        WaitAwaiter<WaitForSecondsRealtime> await_transform(WaitForSecondsRealtime w) {
            return {state, WaitKind::RealTime, w.seconds, {}};
        }
        WaitAwaiter<NextFrame> await_transform(NextFrame) { return {state, WaitKind::NextFrame, 0, {}}; }
        WaitAwaiter<WaitForEndOfFrame> await_transform(WaitForEndOfFrame) {
            return {state, WaitKind::EndOfFrame, 0, {}};
        }
        WaitAwaiter<WaitUntil> await_transform(WaitUntil w) {
            return {state, WaitKind::Until, 0, std::move(w.predicate)};
        }
        WaitAwaiter<WaitUntil> await_transform(WaitWhile w) {
            auto p = std::move(w.predicate);
            return {state, WaitKind::Until, 0, [p] { return !p(); }};
        }
        Task&& await_transform(Task&& child) { return std::move(child); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { Reset(); }

    // Awaiting a Task runs it as a nested sequence of the awaiting one.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) {
        auto& child = handle_.promise();
        child.state = parent.promise().state;
        child.continuation = parent;
        child.state->leaf = handle_;
        child.state->wait = WaitKind::Child;
        return handle_;
    }
    void await_resume() const noexcept {}

    /// Hands the coroutine over to a scheduler.
    Handle Release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

}  // namespace engine
