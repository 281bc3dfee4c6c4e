#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the desktop game need.
# Idempotent: when everything is present it only checks and exits.
# Works as root, or as a normal user through sudo.
#   scripts/setup.sh --bench   also installs the optional benchmark packages (the peer engine
#                              that bench/run_all.py compares the arena with); the build and
#                              the tests never need them.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libspdlog-dev libcli11-dev libglm-dev
  libsqlite3-dev libbullet-dev librecast-dev libcurl4-openssl-dev libssl-dev
  libsdl2-dev libepoxy-dev libstb-dev
  fonts-dejavu-core xvfb xauth
  python3 clang libclang-rt-dev
  python3-distributed python3-matplotlib chromium
)

# Optional: only for the side-by-side benchmarks (bench/run_all.py).
optional_bench_packages=(
  godot3-server
)
if [ "${1:-}" = "--bench" ]; then
  packages+=("${optional_bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: done"
