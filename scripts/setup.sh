#!/usr/bin/env bash
# Installs what is missing (Debian 12) and builds the programs.
# Usage: scripts/setup.sh [preset [target...]]   (preset: default, sanitize or fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

# One package a line.
PACKAGES=(
  build-essential
  cmake
  pkg-config
  git
  libsdl2-dev
  libopenal-dev
  libepoxy-dev
  libx11-dev
  libxcb1-dev
  libgl1-mesa-dri
  libegl-mesa0
  libegl1
  libpng-dev
  zlib1g-dev
  libjpeg-dev
  libfreetype-dev
  libfontconfig-dev
  fonts-dejavu-core
  fonts-liberation2
  libassimp-dev
  libgtest-dev
  googletest
  xvfb
  openbox
  xauth
  x11-utils
  libgtk-3-dev
  libxtst-dev
  libxrandr-dev
  fonts-noto-cjk
  clang
  libclang-rt-14-dev
  llvm
)

# The frame bench measures a peer game beside ours.
for t in "${@:2}"; do
  [ "$t" = bench_frames ] && PACKAGES+=(gl-117)
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

preset="${1:-default}"
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
# KORRIN_WERROR=ON (scripts/test.sh) makes warnings errors; otherwise they stay warnings.
cmake --preset "$preset" -DKORRIN_WERROR="${KORRIN_WERROR:-OFF}" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}"
