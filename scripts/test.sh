#!/usr/bin/env bash
# Sets up the machine, builds everything (release) and runs every test, then runs each fuzz
# harness for a minute (QM_FUZZ_SECONDS; 0 skips them).
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" --timeout 600 "$@"
fuzz_seconds="${QM_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" != 0 ]; then
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
# The code that runs on more than one thread, under the thread sanitizer.
bash scripts/tsan.sh
