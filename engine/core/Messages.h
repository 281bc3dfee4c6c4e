#pragma once
// Typed messages to all components of an object ("send message" in engine terms).
//
// A component receives message type M by deriving from Receiver<M>. Sending walks the object's
// components in order and calls each receiver; an object without receivers is not an error.
#include "engine/core/Object.h"

namespace engine {

template <class M>
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void Receive(const M& message) = 0;
};

/// Delivers `message` to every enabled-or-not, not destroyed component of `target` that
/// receives M. Returns how many received it.
template <class M>
int SendMessage(GameObject& target, const M& message) {
    int count = 0;
    // Index loop: a receiver may add components.
    for (std::size_t i = 0; i < target.components().size(); ++i) {
        Component* c = target.components()[i].get();
        if (c->IsDestroyed()) continue;
        if (auto* r = dynamic_cast<Receiver<M>*>(c)) {
            r->Receive(message);
            ++count;
        }
    }
    return count;
}

}  // namespace engine
