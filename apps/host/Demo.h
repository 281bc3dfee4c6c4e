#pragma once
// The headless demo: the game played by the bot with no window, printing its progress (scene
// loads, waves and levels begun, completed and failed) as it goes. The desktop game falls back
// to it when no display is available.
#include <ostream>

#include "apps/host/Host.h"

namespace host {

/// Runs the demo for `options.maxSeconds` (default 120 s of game-clock real time) and returns
/// the process exit status (0, or 2 when the game could not start, with the reason printed).
int RunDemo(HostOptions options, std::ostream& out);

}  // namespace host
