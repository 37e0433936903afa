#!/usr/bin/env bash
# Builds and tests the committed sources on a fresh minimal Debian root, as a new
# user of that release would:
#
#   scripts/distro-check.sh SUITE [full|unit|package]
#
# SUITE is a Debian release's code name (bookworm, trixie). The root is made with
# `debootstrap --variant=minbase` once and kept, untouched, in
# $ORVALO_DISTRO_CACHE/SUITE (default /var/cache/orvalo-distro); each run works on
# a fresh copy of it, with `git archive HEAD` in /root/orvalo, as root:
#
#   full     (the default) the README's test command, scripts/test.sh
#   unit     scripts/setup.sh test and the tests that need no display
#            (ctest --label-exclude e2e), compiled through ccache with a cache
#            kept beside the root (CI runs this at every change)
#   package  the README's package build (`apt-get build-dep` and
#            `dpkg-buildpackage`, without recommended packages), the source
#            package, and lintian, which must find no error or warning in either;
#            then, in a second fresh root, the README's `apt-get install` of the
#            package, the manual page, a slide show that plays a MIDI file on
#            SDL's disk driver, and `apt-get purge`, which must leave none of the
#            package's files and folders
#
# Uncommitted changes are not tested. Downloaded packages are kept in the cache
# between runs. Build and test jobs: $CMAKE_BUILD_PARALLEL_LEVEL and
# $CTEST_PARALLEL_LEVEL (default 4 each). $ORVALO_DEBIAN_MIRROR names the mirror
# (default http://deb.debian.org/debian). With ORVALO_DISTRO_KEEP=1 the working
# root is kept, and its path printed.
set -euo pipefail

usage() {
  echo "usage: $0 SUITE [full|unit|package]   (SUITE: bookworm, trixie)" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
suite=$1
mode=${2:-full}
[[ $suite =~ ^[a-z]+$ ]] || usage
case "$mode" in full | unit | package) ;; *) usage ;; esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=ORVALO_DISTRO_CACHE,ORVALO_DEBIAN_MIRROR,ORVALO_DISTRO_KEEP,CMAKE_BUILD_PARALLEL_LEVEL,CTEST_PARALLEL_LEVEL \
    "$0" "$@"
fi

cache=${ORVALO_DISTRO_CACHE:-/var/cache/orvalo-distro}
mirror=${ORVALO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
test_jobs=${CTEST_PARALLEL_LEVEL:-4}
base=$cache/$suite
archives=$cache/$suite-archives
compilations=$cache/$suite-ccache

for tool in debootstrap unshare chroot git; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0 needs $tool (Debian: apt-get install debootstrap util-linux coreutils git)" >&2
    exit 1
  fi
done

# The pristine root, made once. A run that stopped half-way leaves only its
# temporary folder, which the next run makes again.
if [ ! -f "$base/.orvalo-complete" ]; then
  echo "== making a minimal $suite root in $base"
  mkdir -p "$cache"
  rm -rf --one-file-system "$base.new"
  debootstrap --variant=minbase "$suite" "$base.new" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/$suite-debootstrap.log" >&2
    echo "debootstrap $suite failed; its log: $cache/$suite-debootstrap.log" >&2
    exit 1
  }
  rm -rf --one-file-system "$base"
  touch "$base.new/.orvalo-complete"
  mv "$base.new" "$base"
fi
mkdir -p "$archives/partial" "$compilations"

work=$(mktemp -d "$cache/$suite-run.XXXXXX")
roots=()
cleanup() {
  local root
  for root in "${roots[@]}"; do
    # The mounts live in the run's own mount namespace and end with it; a root
    # that still shows one is left alone rather than emptied through it.
    if grep -qF " $root/" /proc/self/mountinfo; then
      echo "$root still has mounts; left in place" >&2
    elif [ "${ORVALO_DISTRO_KEEP:-}" = 1 ]; then
      echo "kept: $root"
    else
      rm -rf --one-file-system "$root"
    fi
  done
  [ "${ORVALO_DISTRO_KEEP:-}" = 1 ] || rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT

# Copies the pristine root to $work/NAME and prints its path.
fresh_root() {
  local root=$work/$1
  cp -a "$base" "$root"
  rm -f "$root/.orvalo-complete"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  echo "$root"
}

# Runs the shell script $2 as root inside the root $1, in a mount and process
# namespace of its own: proc, sys and dev are mounted for it, the package cache
# and a compiler cache (/var/cache/ccache) are shared between runs, and every
# process it leaves is ended with it.
in_root() {
  local root=$1 script=$2
  unshare --mount --pid --fork --kill-child --propagation private bash -c '
    set -e
    root=$1 archives=$2 compilations=$3
    # The root is made a mount point of its own, as a system root is: a test
    # that makes a mount namespace of its own changes the propagation of "/".
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    mkdir -p "$root/var/cache/ccache"
    mount --bind "$compilations" "$root/var/cache/ccache"
    shift 3
    exec chroot "$root" "$@"' bash "$root" "$archives" "$compilations" \
    env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb CMAKE_BUILD_PARALLEL_LEVEL="$build_jobs" \
    CTEST_PARALLEL_LEVEL="$test_jobs" bash -lc "$script"
}

# The check of the package in a second fresh root: it installs with the README's
# apt-get line (/root/install-line.sh, run in /root/orvalo beside the package),
# its manual page shows, its slide show plays a MIDI file on SDL's disk driver,
# and purging it leaves none of its files and folders.
package_check=$(
  cat <<'CHECK'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "FAIL: $*" >&2; exit 1; }
cd /root
apt-get update -qq
# What the check itself uses, installed first so that the package's purge is seen alone.
apt-get install -y -qq --no-install-recommends xvfb xauth man-db >/dev/null
mkdir -p /root/orvalo
cat /root/install-line.sh
(cd /root/orvalo && bash -e /root/install-line.sh) >/root/install-line.log 2>&1 ||
  { tail -n 40 /root/install-line.log >&2; fail "the README's install line"; }
dpkg-query -W -f='${Depends}\n' orvalo
man -P cat 6 orvalo | grep 'orvalo /S' >/dev/null || fail "man 6 orvalo does not show the manual page"

# A 2 x 2 picture and a MIDI file with one note of about a second.
printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\2\0\0\0\2\0\0\0\1\0\x18\0\0\0\0\0\x10\0\0\0' >p.bmp
printf '\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0' >>p.bmp
printf '\0\0\xff\0\0\xff\0\0\0\0\xff\0\0\xff\0\0' >>p.bmp
printf 'MThd\0\0\0\6\0\0\0\1\3\xe8MTrk\0\0\0\x17' >s.mid
printf '\0\xff\x51\3\x0f\x42\x40\0\xc0\0\0\x90\x3c\x64\x87\x68\x80\x3c\x40\0\xff\x2f\0' >>s.mid
mkdir -p cfg run && chmod 700 run
{
  printf '[Options]\nSound=1\nTime=1\n[JpegConfig]\nName1=/root/p.bmp\n'
  for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
  printf '[WavConfig]\nName1=/root/s.mid\n'
  for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
} >cfg/orvalo23.ini
export XDG_CONFIG_HOME=/root/cfg XDG_RUNTIME_DIR=/root/run SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE=/root/out.raw
# Whether the samples written hold anything but silence.
cat >/root/show.sh <<'SHOW'
audible() { [ -s /root/out.raw ] && od -An -v -tx1 /root/out.raw | tr -d ' \n' | grep '[1-9a-f]' >/dev/null; }
orvalo /S >/root/show.log 2>&1 &
pid=$!
for _ in $(seq 150); do audible && break; sleep 0.1; done
audible || { cat /root/show.log >&2; echo "the MIDI file was not heard" >&2; exit 1; }
kill -TERM "$pid"
wait "$pid" || { status=$?; cat /root/show.log >&2; echo "orvalo /S ended with status $status" >&2; exit 1; }
SHOW
xvfb-run -a -s '-screen 0 1024x768x24 -noreset' bash /root/show.sh || fail "the slide show"
echo "orvalo /S played the MIDI file"

paths=$(dpkg-query -L orvalo)
apt-get purge -y -qq orvalo >/dev/null
if dpkg-query -W -f='${Status}\n' orvalo 2>/dev/null | grep -v '^unknown\|not-installed' >/dev/null; then
  fail "the purged package is still known: $(dpkg-query -W -f='${Status}' orvalo)"
fi
# A folder may stay only where another package has it too.
left=$(while read -r path; do
  [ "$path" != /. ] || continue
  if [ -L "$path" ] || [ -e "$path" ]; then
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 || echo "$path"
  fi
done <<<"$paths")
[ -z "$left" ] || fail "purge left: $left"
echo "apt-get purge left none of the package's files and folders"
CHECK
)

root=$(fresh_root build)
roots+=("$root")
mkdir -p "$root/root/orvalo"
git -C "$here" archive HEAD | tar -x -C "$root/root/orvalo"
echo "== $suite ($mode) in $root, sources at $(git -C "$here" rev-parse --short HEAD)"

case "$mode" in
  full)
    in_root "$root" 'cd /root/orvalo && scripts/test.sh'
    ;;
  unit)
    # Through ccache, whose cache is kept beside the root's: CI runs this at every
    # change.
    in_root "$root" 'set -e
      apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends ccache >/dev/null
      cd /root/orvalo && CCACHE_DIR=/var/cache/ccache scripts/setup.sh test \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
      cd build && ctest --output-on-failure --parallel "$CTEST_PARALLEL_LEVEL" --label-exclude e2e'
    ;;
  package)
    # The README's package lines: the sh block of "Installing" that runs
    # dpkg-buildpackage, without its install of the package, which the check in
    # the second root runs. apt asks nothing and installs no recommended packages,
    # so that the build sees only what debian/control names.
    sed -n '/^## Installing/,/^## /p' "$here/README.md" |
      awk '/^```sh/ { block = ""; inside = 1; next }
           /^```/ { if (block ~ /dpkg-buildpackage/) printf "%s", block; inside = 0; next }
           inside { block = block $0 "\n" }' | sed 's/^sudo //; s/ *#.*//' >"$root/root/package-lines.sh"
    grep -v 'apt-get install' "$root/root/package-lines.sh" >"$root/root/build-lines.sh"
    grep 'apt-get install' "$root/root/package-lines.sh" >"$root/root/install-line.sh" || true
    if ! grep dpkg-buildpackage "$root/root/build-lines.sh" >/dev/null ||
      [ "$(wc -l <"$root/root/install-line.sh")" != 1 ]; then
      echo "README.md's Installing lacks the package build or its one install line" >&2
      exit 1
    fi
    cat "$root/root/package-lines.sh"
    apt_quiet='APT::Get::Assume-Yes "true"; APT::Install-Recommends "false";'
    echo "$apt_quiet" >"$root/etc/apt/apt.conf.d/90orvalo-check"
    in_root "$root" 'set -e
      export DEBIAN_FRONTEND=noninteractive DEB_BUILD_OPTIONS=parallel=$CMAKE_BUILD_PARALLEL_LEVEL
      { apt-get update -qq && apt-get install -qq lintian; } >/root/lintian-install.log 2>&1 ||
        { cat /root/lintian-install.log; exit 1; }
      cd /root/orvalo
      bash -ex /root/build-lines.sh >/root/build-lines.log 2>&1 || { tail -n 40 /root/build-lines.log; exit 1; }
      # The source package too, as a Debian maintainer builds it.
      dpkg-buildpackage -us -uc -S >/root/source.log 2>&1 || { tail -n 40 /root/source.log; exit 1; }
      echo "== lintian $(lintian --version | sed "s/^Lintian v//") on" /root/orvalo_*.changes
      status=0
      lintian --fail-on error,warning --display-info /root/orvalo_*.changes >/root/lintian.log 2>&1 ||
        status=$?
      grep -v "^running with root privileges" /root/lintian.log || echo "(no tags)"
      [ "$status" = 0 ] || { echo "lintian found errors or warnings" >&2; exit 1; }'
    debs=("$root"/root/orvalo_*.deb)
    [ -f "${debs[0]}" ] || { echo "no package was made" >&2; exit 1; }
    target=$(fresh_root install)
    roots+=("$target")
    cp "${debs[@]}" "$target/root/"
    cp "$root/root/install-line.sh" "$target/root/"
    echo "$apt_quiet" >"$target/etc/apt/apt.conf.d/90orvalo-check"
    echo "== installing $(basename "${debs[0]}") in a second fresh $suite root"
    in_root "$target" "$package_check"
    ;;
esac
echo "== $suite ($mode): passed"
