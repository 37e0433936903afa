#!/usr/bin/env bash
# Installs what is missing from Debian's packages and builds orvalo out of tree.
#
#   scripts/setup.sh [run|test]
#
# "run" (the default) installs what the program needs to build and run;
# "test" adds what the test suite, the benchmarks and the fuzzers need.
# The build goes to $ORVALO_BUILD_DIR (default: build/ beside the sources).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
purpose=${1:-run}
build_dir=${ORVALO_BUILD_DIR:-$here/build}

run_packages=(
  g++ cmake pkg-config make
  qt6-base-dev libsdl2-mixer-dev timgm6mb-soundfont libjpeg62-turbo-dev libxcb1-dev
  libxcb-screensaver0-dev qt6-wayland
  fonts-wine fonts-liberation2
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick xdotool sox libjpeg-turbo-progs
  clang libclang-rt-14-dev
  desktop-file-utils man-db groff-base file dpkg-dev xclip procps
  x11-xserver-utils libxml2-utils xscreensaver xscreensaver-data openbox
  sway grim wtype
)

packages=("${run_packages[@]}")
if [ "$purpose" = test ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  else
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVALO_BUILD_TESTS=$([ "$purpose" = test ] && echo ON || echo OFF) >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
