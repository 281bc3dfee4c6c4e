#pragma once
// A small multicast event: listeners are called in the order they were added. Removing a
// listener while the event is being raised is safe (it is skipped from then on).
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kit {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    /// Returns an id for Remove.
    int Add(Listener listener) {
        listeners_.push_back({nextId_, std::move(listener)});
        return nextId_++;
    }
    void Remove(int id) {
        for (auto& l : listeners_)
            if (l.first == id) l.second = nullptr;
    }
    void Clear() { listeners_.clear(); }
    void Raise(Args... args) {
        // Index loop over a snapshot size: listeners added while raising wait for the next raise.
        const std::size_t n = listeners_.size();
        for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
            auto fn = listeners_[i].second;
            if (fn) fn(args...);
        }
        std::erase_if(listeners_, [](const auto& l) { return !l.second; });
    }
    std::size_t size() const { return listeners_.size(); }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace kit
