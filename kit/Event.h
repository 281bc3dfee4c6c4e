#pragma once
// The kit's events are the engine's multicast events.
#include "engine/core/Event.h"

namespace kit {
template <class... Args>
using Event = engine::Event<Args...>;
}  // namespace kit
