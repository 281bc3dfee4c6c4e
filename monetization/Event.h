#pragma once
// The library's events are the engine's multicast events.
#include "engine/core/Event.h"

namespace QuillmoorMonetization {
template <class... Args>
using Event = engine::Event<Args...>;
}  // namespace QuillmoorMonetization
