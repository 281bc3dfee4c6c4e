#!/usr/bin/env bash
# The long crash-kill run, for the record: 1,000 random kills during autoplay with one data
# directory, then kills at every commit and file replacement of a 200-second run.
# Usage: scripts/crash-kill.sh [random kills] [boundary run seconds]   (after a release build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/release/tests/reliability/test_reliability"
[ -x "$binary" ] || { echo "crash-kill: build the release preset first ($binary missing)" >&2; exit 1; }
export QM_CONTENT_DIR="$root/content"
export QM_RANDOM_KILLS="${1:-1000}"
export QM_BOUNDARY_SECONDS="${2:-200}"
"$binary" --gtest_filter='CrashKill.*' | grep -E 'kills:|OK|FAILED'
