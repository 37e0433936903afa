#!/usr/bin/env bash
# Installs what is missing from Debian's packages and builds orvalo out of tree.
#
#   scripts/setup.sh [run|test] [cmake option...]
#
# "run" (the default) installs what the program needs to build and run;
# "test" adds what the test suite, the benchmarks and the fuzzers need, and
# builds them too. Warnings are errors. Further arguments go to cmake's
# configuration (-DCMAKE_CXX_COMPILER=clang++, -DORVALO_SANITIZE=address).
# The build goes to $ORVALO_BUILD_DIR (default: build/ beside the sources), with
# $CMAKE_BUILD_PARALLEL_LEVEL jobs (default: one per processor).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
purpose=${1:-run}
shift $(($# > 0 ? 1 : 0))
build_dir=${ORVALO_BUILD_DIR:-$here/build}

run_packages=(
  g++ cmake pkg-config make
  qt6-base-dev libsdl2-mixer-dev timgm6mb-soundfont libjpeg62-turbo-dev libxcb1-dev
  libpng-dev libwebp-dev libheif-dev libde265-dev libgif-dev liblcms2-dev
  libxcb-screensaver0-dev qt6-wayland libwayland-dev wayland-protocols libsystemd-dev
  fonts-wine fonts-liberation2 libfontconfig-dev
)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils imagemagick xdotool sox libsox-fmt-base libsox-fmt-mp3 opus-tools
  libjpeg-turbo-progs feh stress-ng
  clang clang-format clang-tidy debootstrap
  desktop-file-utils man-db groff-base file dpkg-dev xclip procps libxcb-xtest0-dev
  debhelper lintian appstream appstream-compose
  openbox xfwm4 dbus-daemon dbus-x11 wmctrl
  x11-xserver-utils libxml2-utils xscreensaver xscreensaver-data mate-screensaver
  sway grim wtype
  mutter kwin-wayland weston plasma-wayland-protocols libglib2.0-bin
  webp libheif-examples netpbm liblcms2-utils
  at-spi2-core python3-pyatspi python3 git
)
# Named only where the release has them: Debian 13's libheif loads its decoders
# (and the encoders the tests make their files with) as plug-ins packaged on their
# own, while Debian 12's has them built in and no such packages.
run_where_packaged=(libheif-plugin-libde265 libheif-plugin-dav1d libheif-plugin-aomdec)
test_where_packaged=(libheif-plugin-x265 libheif-plugin-aomenc)

# Another apt or dpkg (unattended upgrades, a software centre) may hold the
# package locks for minutes. apt-get waits for dpkg's lock when given
# DPkg::Lock::Timeout, but `apt-get update` does not wait for the lists' lock; so
# the locks are also watched here, and the wait is said once.
lock_timeout_s=900
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)

# Prints the process id holding one of apt_locks (as /proc/locks names the file:
# hexadecimal major and minor device numbers and the inode), nothing when none is held.
apt_lock_holder() {
  local lock ids major minor inode
  for lock in "${apt_locks[@]}"; do
    ids=$(stat -c '%Hd %Ld %i' "$lock" 2>/dev/null) || continue
    read -r major minor inode <<<"$ids"
    awk -v id="$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")" \
      '$2 != "->" && $6 == id { print $5; found = 1; exit } END { exit !found }' /proc/locks &&
      return 0
  done
  return 0
}

# Waits, up to the deadline, until no process holds one of apt_locks.
wait_for_apt_locks() {
  local holder
  while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
    if [ -z "${told_waiting:-}" ]; then
      echo "Waiting for another package manager to finish: process $holder" \
        "($(cat "/proc/$holder/comm" 2>/dev/null || echo unknown)) holds the package lock..."
      told_waiting=1
    fi
    if [ "$SECONDS" -ge "$lock_deadline" ]; then
      echo "The package lock is still held after $lock_timeout_s s; giving up." >&2
      return 1
    fi
    sleep 2
  done
}

# apt-get with the arguments given, after the others have let go of the locks;
# once more when it lost the lock to another that started meanwhile.
apt_get() {
  local status
  while true; do
    wait_for_apt_locks
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$lock_timeout_s" "$@" || status=$?
    if [ "$status" -eq 0 ] || [ -z "$(apt_lock_holder)" ] || [ "$SECONDS" -ge "$lock_deadline" ]; then
      return "$status"
    fi
  done
}

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
lock_deadline=$((SECONDS + lock_timeout_s))

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep 'ok installed' >/dev/null
}

# Reads the package lists once, when a choice below or the install needs them.
lists_read=
read_lists() {
  if [ -z "$lists_read" ]; then
    apt_get update -qq >&2
    lists_read=1
  fi
}

# Whether apt can install package $1 from its lists.
available() {
  # grep reads to the end: with -q it could stop early and, under pipefail, the
  # writer's broken pipe would fail the test.
  apt-cache policy "$1" 2>/dev/null | grep '^  Candidate: [^(]' >/dev/null
}

# Adds to packages the first of the names given that is installed, else the
# first that the release has: names differ between releases (a versioned name
# that one release has and the next lacks). With none, the first, which apt then
# says is missing.
add_first_of() {
  local p
  for p in "$@"; do
    installed "$p" && return
  done
  read_lists
  for p in "$@"; do
    if available "$p"; then
      packages+=("$p")
      return
    fi
  done
  packages+=("$1")
}

# SDL_mixer plays MIDI through FluidSynth. Where it loads FluidSynth at run time
# (SDL2_mixer 2.8) its package only recommends it: that is added to packages.
add_midi_synth() {
  local library=libsdl2-mixer-2.0-0 relations
  installed "$library" || read_lists
  relations=$(apt-cache depends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$library" 2>/dev/null) || true
  mapfile -t -O "${#packages[@]}" packages < <(sed -n \
    's/^ *|\{0,1\}Recommends: \(libfluidsynth[0-9a-z.+-]*\)$/\1/p' <<<"$relations" | sort -u)
}

packages=("${run_packages[@]}")
where_packaged=("${run_where_packaged[@]}")
add_midi_synth
if [ "$purpose" = test ]; then
  packages+=("${test_packages[@]}")
  where_packaged+=("${test_where_packaged[@]}")
  # The sanitizers' and fuzzers' run-time libraries for the release's clang: the
  # plain name, or the one of clang's version where a release has only that.
  if ! installed libclang-rt-dev &&
    ! dpkg-query -W -f='${Status}\n' 'libclang-rt-[0-9]*-dev' 2>/dev/null | grep 'ok installed' >/dev/null; then
    read_lists
    version=$(apt-cache depends clang 2>/dev/null |
      sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
    add_first_of libclang-rt-dev "libclang-rt-$version-dev"
  fi
fi

# Which of where_packaged the release has, as apt's lists say. A machine that has
# never read them (a fresh container) has none, and apt-cache then answers from
# dpkg's status alone, which knows only what is installed: such a machine reads
# them first. Others do not, since a release that lacks one of the names would
# otherwise read them at every run.
lists_empty() {
  ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null
}
for p in "${where_packaged[@]}"; do
  installed "$p" && continue
  ! lists_empty || read_lists
  if available "$p"; then
    packages+=("$p")
  fi
done

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  read_lists
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALO_WERROR=ON \
  -DORVALO_BUILD_TESTS=$([ "$purpose" = test ] && echo ON || echo OFF) "$@" >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
