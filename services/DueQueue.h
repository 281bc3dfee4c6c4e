#pragma once
// Completions the simulated services post for a later frame: each runs on the main thread at
// the first frame at or after its due time, those due together in the order they were posted.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace services {

class DueQueue {
public:
    void Post(double at, std::function<void()> fn) { pending_.push_back({at, nextOrder_++, std::move(fn)}); }

    /// Runs what is due by `now`. Work the callbacks post waits for a later call unless already due
    /// then; it is not run in this one.
    void RunDue(double now) {
        now += 1e-9;
        std::vector<Pending> due;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->at <= now) {
                due.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(),
                  [](const Pending& a, const Pending& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
        for (auto& p : due)
            if (p.fn) p.fn();
    }

private:
    struct Pending {
        double at;
        std::uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Pending> pending_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace services
