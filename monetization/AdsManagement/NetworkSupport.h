#pragma once
// Helpers both ad networks share: the SDK's format for a library format, guards that keep an
// SDK callback from reaching a network that was destroyed, and the hand-off of callbacks that
// arrive on an SDK's own threads to the main thread.
#include <cstddef>
#include <memory>
#include <utility>

#include "monetization/AdTypes.h"
#include "services/AdServices.h"
#include "services/MainThreadQueue.h"

namespace QuillmoorMonetization::AdsManagement::detail {

inline services::AdFormat FormatOf(AdType type) {
    switch (type) {
        case AdType::Banner: return services::AdFormat::Banner;
        case AdType::Mrec: return services::AdFormat::Mrec;
        case AdType::Interstitial: return services::AdFormat::Interstitial;
        case AdType::Rewarded: return services::AdFormat::Rewarded;
        default: return services::AdFormat::AppOpen;
    }
}

/// `fn` runs only while `alive` (the network's token) still exists.
template <class Fn>
auto Guarded(const std::shared_ptr<int>& alive, Fn fn) {
    return [weak = std::weak_ptr<int>(alive), fn = std::move(fn)](auto&&... args) {
        if (weak.expired()) return;
        fn(std::forward<decltype(args)>(args)...);
    };
}

/// Owned by a network whose SDK calls back on threads of its own. A wrapped handler may be
/// called from any thread: the call only queues the handler with copies of its arguments. The
/// network's frame runs the queue (Drain, main thread, no lock held while handlers run): each
/// call runs once, in the order its thread made it. Once the owner closes the hand-off or goes,
/// calls still arriving from SDK threads are dropped, and so is what was queued.
class MainThreadHandoff {
public:
    MainThreadHandoff() : queue_(std::make_shared<services::MainThreadQueue>()) {}
    ~MainThreadHandoff() { Close(); }
    MainThreadHandoff(const MainThreadHandoff&) = delete;
    MainThreadHandoff& operator=(const MainThreadHandoff&) = delete;

    /// A handler for the SDK: calling it queues `fn` for the main thread.
    template <class Fn>
    auto Wrap(Fn fn) const {
        return [weak = std::weak_ptr<services::MainThreadQueue>(queue_), fn = std::move(fn)](auto... args) {
            if (auto queue = weak.lock()) queue->Post([fn, args...]() mutable { fn(args...); });
        };
    }
    /// Main thread: runs what was queued so far. Returns how many ran.
    std::size_t Drain() { return queue_->Drain(); }
    /// Later calls are dropped and queued ones discarded.
    void Close() { queue_->Close(); }

private:
    std::shared_ptr<services::MainThreadQueue> queue_;
};

}  // namespace QuillmoorMonetization::AdsManagement::detail
