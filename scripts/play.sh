#!/usr/bin/env bash
# Sets up the machine, builds the game and starts it. Extra arguments go to the game
# (for example --data-dir DIR). Without a display the game says so and plays a headless demo.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target quillmoor quillmoor-sim
if [ -x build/release/apps/quillmoor/quillmoor ]; then
  exec build/release/apps/quillmoor/quillmoor "$@"
fi
exec build/release/apps/quillmoor-sim/quillmoor-sim --autoplay --max-seconds 120 "$@"
