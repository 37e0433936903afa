# `cpack -G DEB` makes orvalo_<version>_<arch>.deb: the installed files under /usr,
# the control fields a Debian archive needs, and dependencies on the shared
# libraries' packages (from dpkg-shlibdeps) and on the data the program opens by
# path (the MIDI sound font and the design fonts' faces).
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

config=$ORVALO_BUILD_DIR/CPackConfig.cmake
[ -f "$config" ] || desktop_fail "no CPackConfig.cmake in $ORVALO_BUILD_DIR"
# A value that the configuration sets, e.g. CPACK_PACKAGE_VERSION.
config_value() {
  sed -n "s/^set($1 \"\\(.*\\)\")\$/\\1/p" "$config" | tail -n 1
}
version=$(config_value CPACK_PACKAGE_VERSION)
arch=$(dpkg --print-architecture)
# The DEB generator's prefix, unless the configuration names another.
prefix=$(config_value CPACK_PACKAGING_INSTALL_PREFIX)
prefix=${prefix:-/usr}
[ "$prefix" = /usr ] || desktop_fail "the package installs under '$prefix', not /usr"

# cpack's usual run builds the whole tree first (its preinstall step), which is
# not a test's business: the same install script runs here on the tree as built,
# with the package's prefix. Stripping is all that differs.
if ! cpack --config "$config" -G DEB -B "$tmp/out" \
  -D CPACK_INSTALL_CMAKE_PROJECTS= \
  -D CPACK_INSTALL_SCRIPTS="$ORVALO_BUILD_DIR/cmake_install.cmake" \
  -D CPACK_INSTALL_PREFIX="$prefix" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  desktop_fail "cpack failed"
fi
deb=$tmp/out/orvalo_${version}_${arch}.deb
[ -f "$deb" ] || desktop_fail "no $(basename "$deb"); made: $(ls "$tmp/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvalo ] || desktop_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || desktop_fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || desktop_fail "Architecture is '$(field Architecture)'"
[ -n "$(field Section)" ] || desktop_fail "no Section"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  desktop_fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || desktop_fail "no long description"
[[ $description == *"orvalo /S"* ]] || desktop_fail "the description does not say how to start it"
# Each sentence ends with its full stop, the one before the settings' too.
[[ $description == *'host. `orvalo /C` opens its'* ]] ||
  desktop_fail "the description runs two sentences together: $description"
[ "$(field Recommends)" = qt6-wayland ] ||
  desktop_fail "Recommends is '$(field Recommends)', not Qt's Wayland plugin"

# Depends as a set of package names, alternatives included.
depends=$(field Depends)
names=" $(sed 's/(.*)//; s/^ *//; s/ *$//' <<<"${depends//[,|]/$'\n'}" | tr '\n' ' ') "
for name in libqt6widgets6 libsdl2-mixer-2.0-0 libjpeg62-turbo libc6 \
  timgm6mb-soundfont fonts-liberation2 fonts-wine; do
  [[ $names == *" $name "* ]] || desktop_fail "Depends lacks $name: $depends"
done
# The picture libraries, and libheif's decoders, which it loads at run time and
# dpkg-shlibdeps cannot see.
for name in libwebp7 libheif1 libgif7 liblcms2-2 libheif-plugin-libde265 libheif-plugin-dav1d; do
  [[ $names == *" $name "* ]] || desktop_fail "Depends lacks $name: $depends"
done
# FluidSynth, where this release's SDL_mixer only recommends it (it loads it at
# run time, which dpkg-shlibdeps cannot see).
for name in $(dpkg-query -W -f='${Recommends}' libsdl2-mixer-2.0-0 2>/dev/null |
  grep -o 'libfluidsynth[0-9a-z.+-]*' || true); do
  [[ $names == *" $name "* ]] || desktop_fail "Depends lacks $name, which SDL_mixer loads: $depends"
done
[[ $depends != *-dev* ]] || desktop_fail "Depends names a development package: $depends"

# The files, their modes and owners: the same tree as a plain installation.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort)
expected="-rw-r--r-- root/root ./usr/share/applications/orvalo.desktop
-rw-r--r-- root/root ./usr/share/applications/screensavers/orvalo.desktop
-rw-r--r-- root/root ./usr/share/xscreensaver/config/orvalo.xml
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/orvalo.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/orvalo.png
-rw-r--r-- root/root ./usr/share/man/man6/orvalo.6.gz
-rwxr-xr-x root/root ./usr/bin/orvalo
-rwxr-xr-x root/root ./usr/libexec/orvalo/orvalo-saver
lrwxrwxrwx root/root ./usr/libexec/xscreensaver/orvalo
-rw-r--r-- root/root ./usr/$(install_libdir)/orvalo/orvalo-sound.so"
[ "$files" = "$(sort <<<"$expected")" ] ||
  desktop_fail "package files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"
bad_dirs=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' <<<"$listing")
[ -z "$bad_dirs" ] || desktop_fail "folders not 755 root/root: $bad_dirs"

# apt accepts the package: every dependency names a package it knows and can
# satisfy (a simulation; nothing is installed or fetched).
if command -v apt-get >/dev/null; then
  if ! apt-get -s -o Debug::NoLocking=1 install "$deb" >"$tmp/apt.log" 2>&1; then
    cat "$tmp/apt.log" >&2
    desktop_fail "apt cannot install the package"
  fi
fi
echo ok
