#!/usr/bin/env bash
# Builds the thread-sanitizer preset and runs the tests whose code runs on more than one
# thread: the audio mix on the device thread against the game changing voices, the HTTP client
# (libcurl resolves names on its own thread), the remote-config service that drives it, and
# the ad SDK callbacks handed from their own threads to the main thread (the simulated SDK and
# the AdMob network that takes them).
# Usage: scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 6 ] && jobs=6
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_audio test_services test_monetization_ads
ctest --preset tsan -j "$jobs" --timeout 600 -R 'Audio|Http|RemoteConfig|MainThreadQueue|AdSdkThread|AdmobSdkThreads' "$@"
