#!/usr/bin/env bash
# Desktop game benchmark, measured from outside the process:
#   - start-up: launch to the first interactive frame — the first frame of the level scene, which
#     loads one frame after the start scene — seen as the moment its screenshot file appears;
#     best of 3;
#   - frame rate and frame-time percentiles over 10 s of the level in play (the autoplay bot) at
#     1280x720, after the first 30 frames;
#   - resident memory at rest in the level.
# Runs under the caller's X display, or under an Xvfb it starts (and stops, by its own id).
# Usage: desktop_bench.sh BUILD_DIR [CONTENT_DIR]   (default: the project's own content)
set -euo pipefail
build=${1:?usage: desktop_bench.sh BUILD_DIR [CONTENT_DIR]}
content_args=()
[ -n "${2:-}" ] && content_args=(--content "$2")
game=$build/apps/quillmoor/quillmoor
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 91 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!   # started directly (exec'd by the shell), so this is the X server itself
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    export DISPLAY=:$n
    break
  done
fi

now() { date +%s.%N; }
best=""
for run in 1 2 3; do
  shot=$work/first-$run.png
  start=$(now)
  "$game" "${content_args[@]}" --data-dir "$work/data-$run" --screenshot 0.05 "$shot" --quit-after 0.5 >/dev/null 2>&1 &
  pid=$!
  while [ ! -s "$shot" ] && kill -0 $pid 2>/dev/null; do sleep 0.002; done
  end=$(now)
  wait $pid || true
  t=$(echo "($end - $start) * 1000" | bc -l)
  printf 'start-up to first interactive frame, run %d: %.0f ms\n' $run "$t"
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
printf 'start-up to first interactive frame, best: %.0f ms\n' "$best"

"$game" "${content_args[@]}" --data-dir "$work/data" --autoplay --frame-stats --quit-after 10.5 \
  --width 1280 --height 720 > "$work/stats.txt" 2>&1 &
pid=$!
sleep 6
rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
wait $pid || true
grep -E '^(renderer|frames)' "$work/stats.txt"
echo "resident memory at rest in the level: $((rss / 1024)) MB"
