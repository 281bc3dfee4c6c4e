#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 60) from the seed corpus in fuzz/corpus. New inputs go to
# build/fuzz/corpus, crashes to build/fuzz/crashes; any crash fails the script.
# Usage: scripts/fuzz.sh [seconds] [target...]   (targets: scenario scene save_record settings http_response)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scenario scene save_record settings http_response)
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 6 ] && jobs=6
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# The targets run side by side (one process each), so the whole run takes about SECONDS.
run_one() {
  local t="$1" work="build/fuzz/corpus/$1" crashes="build/fuzz/crashes/$1"
  mkdir -p "$work" "$crashes"
  build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 "$work" "fuzz/corpus/$t" > "build/fuzz/$t.log" 2>&1
}
pids=()
for t in "${targets[@]}"; do
  echo "fuzz: $t for ${seconds}s"
  run_one "$t" &
  pids+=("$!")
done
status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  if wait "${pids[$i]}"; then
    grep -E '^stat::number_of_executed_units' "build/fuzz/$t.log" | sed "s/^/fuzz: $t /"
  else
    echo "fuzz: $t FAILED (see build/fuzz/$t.log and build/fuzz/crashes/$t)" >&2
    tail -30 "build/fuzz/$t.log" >&2
    status=1
  fi
done
exit $status
