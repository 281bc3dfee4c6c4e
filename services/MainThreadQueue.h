#pragma once
// Hands work from any thread to the main thread. A caller of an SDK that answers on its own
// threads posts each callback here; its frame drains the queue on the main thread, so handlers
// never run concurrently with game code and never under the queue's lock (a handler may post
// again; that work waits for the next drain). Callbacks from one thread run in the order that thread posted
// them; each runs exactly once, or never when the queue was closed first.
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace services {

class MainThreadQueue {
public:
    /// Any thread. Dropped (false) once the queue is closed.
    bool Post(std::function<void()> fn);
    /// Main thread: runs what was queued before the call, in posting order. Returns how many ran.
    std::size_t Drain();
    /// Any thread: later posts are dropped and queued work is discarded (its owner is going).
    void Close();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queued_;
    bool closed_ = false;
};

}  // namespace services
