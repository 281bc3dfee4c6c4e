/*
 * Collects callbacks under a mutex and runs them outside it, swapping the whole list out so that
 * the lock is held only briefly.
 */
#include "services/MainThreadQueue.h"

#include <utility>

namespace services {

bool MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queued_.push_back(std::move(fn));
    return true;
}

std::size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // std::mutex is not recursive, so a callback that posts would deadlock if the batch ran
        // under the lock.
        batch.swap(queued_);
    }
    for (auto& fn : batch)
        if (fn) fn();
    return batch.size();
}

void MainThreadQueue::Close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queued_);
    }
    // Destroyed outside the lock: a callback's captures may post or close again.
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
}

}  // namespace services
