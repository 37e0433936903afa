# The Debian package that debian/ describes, made by dpkg-buildpackage from the
# tree as built: every file the CMake installation puts in place and nothing
# else, no maintainer scripts, the control fields a Debian archive needs,
# dependencies on the shared libraries' packages and on what the program loads or
# opens at run time, build dependencies that hold what the build uses, and no
# error or warning from lintian.
#
# The packaging runs on a copy of debian/ whose rules take the files from
# `cmake --install` of $ORVALO_BUILD_DIR instead of configuring and building
# the sources again; every other step is the real rules' own.
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

src=$tmp/src
mkdir -p "$src"
cp -a "$ORVALO_SOURCE_DIR/debian" "$src/"
mv "$src/debian/rules" "$src/debian/rules.real"
cat >"$src/debian/rules" <<RULES
#!/usr/bin/make -f
include debian/rules.real

override_dh_auto_clean override_dh_auto_configure override_dh_auto_build override_dh_auto_test:

override_dh_auto_install:
	DESTDIR=\$(CURDIR)/debian/orvalo cmake --install "$ORVALO_BUILD_DIR" --prefix /usr
RULES
chmod +x "$src/debian/rules"
# The test build may carry no debug information (CI's clang build has none):
# debhelper's automatic debug package is left out, as it would be empty.
if ! (cd "$src" && DEB_BUILD_OPTIONS=noautodbgsym dpkg-buildpackage -us -uc -b -d \
  >"$tmp/build.log" 2>&1); then
  tail -n 40 "$tmp/build.log" >&2
  desktop_fail "dpkg-buildpackage failed"
fi

# The names of debian/control's Build-Depends.
build_depends=" $(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") }
  on && /^[A-Z][A-Za-z-]*:/ && !/^Build-Depends:/ { on = 0 }
  on' "$ORVALO_SOURCE_DIR/debian/control" | tr ',|' '\n\n' |
  sed 's/(.*)//; s/\[.*\]//; s/<.*>//; s/^ *//; s/ *$//' | tr '\n' ' ') "

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ORVALO_BUILD_DIR/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$tmp/orvalo_${version}_${arch}.deb
[ -f "$deb" ] || desktop_fail "no $(basename "$deb"); made: $(ls "$tmp")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvalo ] || desktop_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || desktop_fail "Version is '$(field Version)', not the project's $version"
[ "$(field Architecture)" = "$arch" ] || desktop_fail "Architecture is '$(field Architecture)'"
[ -n "$(field Section)" ] || desktop_fail "no Section"
maintainer=$(field Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\.[a-z]+\>$ ]] ||
  desktop_fail "Maintainer '$maintainer' is not 'Name <address>' with a domain"
[[ $maintainer != *@localhost* ]] || desktop_fail "Maintainer '$maintainer' has no real mail host"
# The address is written in debian/control and in the changelog's signature;
# an entry signed by anyone else would be a non-maintainer upload.
signer=$(dpkg-parsechangelog -l "$ORVALO_SOURCE_DIR/debian/changelog" -S Maintainer)
[ "$signer" = "$maintainer" ] ||
  desktop_fail "debian/changelog's newest entry is signed by '$signer', not the Maintainer '$maintainer'"
[[ $(field Homepage) == https://* ]] || desktop_fail "Homepage '$(field Homepage)' is no https address"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || desktop_fail "no long description"
for phrase in "orvalo /S" "orvalo /C" JPEG PNG WebP HEIC AVIF GIF BMP WAV MIDI MP3 FLAC "Ogg" Opus; do
  [[ $description == *"$phrase"* ]] || desktop_fail "the description does not name $phrase: $description"
done
[ "$(field Recommends)" = qt6-wayland ] ||
  desktop_fail "Recommends is '$(field Recommends)', not Qt's Wayland plugin"

# Depends as a set of package names, alternatives included.
depends=$(field Depends)
names=" $(sed 's/(.*)//; s/^ *//; s/ *$//' <<<"${depends//[,|]/$'\n'}" | tr '\n' ' ') "
# The libraries the program and its sound module link (from dpkg-shlibdeps), the
# data it opens by path (the MIDI sound font, the design fonts' faces), and
# libheif's decoders, which it loads at run time.
for name in libqt6widgets6 libsdl2-mixer-2.0-0 libjpeg62-turbo libc6 libwebp7 libheif1 libgif7 \
  liblcms2-2 timgm6mb-soundfont fonts-liberation2 fonts-wine libheif-plugin-libde265 \
  libheif-plugin-dav1d; do
  # A library renamed by a release (libqt6widgets6t64) counts as its name.
  [[ $names == *" $name "* || $names == *" ${name}t64 "* ]] || desktop_fail "Depends lacks $name: $depends"
done
# FluidSynth, where this release's SDL_mixer only recommends it (it loads it at
# run time, which dpkg-shlibdeps cannot see).
for name in $(dpkg-query -W -f='${Recommends}' libsdl2-mixer-2.0-0 2>/dev/null |
  grep -o 'libfluidsynth[0-9a-z.+-]*' || true); do
  [[ $names == *" $name "* ]] || desktop_fail "Depends lacks $name, which SDL_mixer loads: $depends"
done
[[ $depends != *-dev* ]] || desktop_fail "Depends names a development package: $depends"

# What scripts/setup.sh installs to build and run the program is what the package
# builds with or brings: each name is in Build-Depends, Depends or Recommends, or
# comes with what they name (the compiler and make with build-essential, which
# every build has; pkg-config with pkgconf). A library added to one and not the
# other fails the package's build, or its run, on a fresh machine.
recommends=" $(field Recommends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
for name in $(sed -n '/^run_packages=(/,/^)/p' "$ORVALO_SOURCE_DIR/scripts/setup.sh" |
  tr -s ' ' '\n' | grep -v -e '^run_packages=($' -e '^)$'); do
  case "$name" in
    g++ | make) continue ;;
    pkg-config) name=pkgconf ;;
  esac
  [[ $build_depends$names$recommends == *" $name "* ]] ||
    desktop_fail "scripts/setup.sh installs $name, which debian/control neither builds with nor brings"
done

# No maintainer scripts, and no trigger: the sound module is private to the
# program, so nothing asks for ldconfig.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '^\./$' | sort | tr '\n' ' ')
[ "$control" = "./control ./md5sums " ] || desktop_fail "control members: $control"

# The files: exactly those of a plain installation with the prefix /usr, with
# their modes, owned by root, plus the package's own copyright and changelog.
install_staged "$tmp/plain" /usr
expected=$( (
  cd "$tmp/plain" && find . \( -type f -o -type l \) -printf '%M %p\n'
  echo "-rw-r--r-- ./usr/share/doc/orvalo/copyright"
  echo "-rw-r--r-- ./usr/share/doc/orvalo/changelog.gz"
) | sed 's/^l[rwx-]*/lrwxrwxrwx/' | sort)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$listing" | sort)
[ "$files" = "$expected" ] || desktop_fail "package files differ from the installation:"$'\n'"$(
  diff <(echo "$expected") <(echo "$files") || true)"
owners=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$owners" ] || desktop_fail "not owned by root: $owners"
bad_dirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing")
[ -z "$bad_dirs" ] || desktop_fail "folders not 755: $bad_dirs"

# lintian: no error and no warning, in the package and in the source package
# (whose checks read debian/ alone, so a source package of debian/ serves);
# overrides need their reason in the file.
mkdir -p "$tmp/source/orvalo"
cp -a "$ORVALO_SOURCE_DIR/debian" "$tmp/source/orvalo/"
(cd "$tmp/source" && dpkg-source -b orvalo) >"$tmp/source.log" 2>&1 || {
  cat "$tmp/source.log" >&2
  desktop_fail "dpkg-source cannot build the source package"
}
lintian --fail-on error,warning "$tmp"/orvalo_*.changes "$tmp/source/orvalo_$version.dsc" \
  >"$tmp/lintian.log" 2>&1 || {
  cat "$tmp/lintian.log" >&2
  desktop_fail "lintian reports errors or warnings"
}
! grep '^[EW]: ' "$tmp/lintian.log" >&2 || desktop_fail "lintian reports errors or warnings"

# apt accepts the package: every dependency names a package it knows and can
# satisfy (a simulation; nothing is installed or fetched).
if command -v apt-get >/dev/null; then
  if ! apt-get -s -o Debug::NoLocking=1 install "$deb" >"$tmp/apt.log" 2>&1; then
    cat "$tmp/apt.log" >&2
    desktop_fail "apt cannot install the package"
  fi
fi
echo ok
