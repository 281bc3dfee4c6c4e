#pragma once
// Every component type, registered exactly as the game and the runner register them, so a test
// or a benchmark never keeps its own copy of the list (link qm_host).
#include "apps/host/Host.h"

namespace testsupport {

inline void RegisterAllTypes() { host::RegisterAllTypes(); }

}  // namespace testsupport
