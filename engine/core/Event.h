#pragma once
// A small multicast event: listeners run in the order they were added. Removing a listener
// while the event is raised is safe (it is skipped from then on); listeners added while it is
// raised wait for the next raise.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    /// Returns the id to Remove it with.
    int Add(Listener listener) {
        listeners_.push_back({nextId_, std::move(listener)});
        return nextId_++;
    }
    void Remove(int id) {
        for (auto& l : listeners_)
            if (l.first == id) l.second = nullptr;
    }
    void Raise(Args... args) {
        const std::size_t n = listeners_.size();
        for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
            auto fn = listeners_[i].second;  // a copy: the listener may remove itself
            if (fn) fn(args...);
        }
        std::erase_if(listeners_, [](const auto& l) { return !l.second; });
    }
    /// Listeners currently added (removed ones no longer count).
    std::size_t size() const {
        return static_cast<std::size_t>(
            std::count_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return l.second != nullptr; }));
    }
    void Clear() { listeners_.clear(); }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace engine
