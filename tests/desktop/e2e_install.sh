# A staged `cmake --install` puts the program, its menu entry, icons, manual page
# and host script in place under the prefix and nowhere else; each file is what
# the desktop's tools accept.
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Every file below the prefix, with its mode.
expected_files="755 bin/orvalo
755 libexec/orvalo/orvalo-saver
644 share/applications/orvalo.desktop
644 share/icons/hicolor/16x16/apps/orvalo.png
644 share/icons/hicolor/32x32/apps/orvalo.png
644 share/man/man6/orvalo.6.gz"

# The host script finds the program beside its own folder under any prefix, also
# when started through a symbolic link (as a user's ~/.local/bin or a host's
# configuration may name it). The program is replaced by a stub that prints how
# it was started.
check_saver_script() {
  local top=$1 script=$1/libexec/orvalo/orvalo-saver got
  sh -n "$script" || desktop_fail "the host script is no valid sh"
  # shellcheck disable=SC2016  # the stub's own text, expanded when it runs
  printf '#!/bin/sh\necho "$(readlink -f "$0")" "$@"\n' >"$top/bin/orvalo"
  ln -s "$script" "$tmp/linked-saver"
  for start in "$script" "$tmp/linked-saver"; do
    got=$("$start" --ignored)
    [ "$got" = "$(readlink -f "$top/bin/orvalo") /S" ] ||
      desktop_fail "$start started '$got'"
  done
  rm "$tmp/linked-saver"
}

for prefix in /usr /opt/orvalo; do
  root=$tmp/root-${prefix//\//_}
  install_staged "$root" "$prefix"
  [ -d "$root$prefix" ] || desktop_fail "nothing under the prefix $prefix"
  outside=$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) ! -path ".$prefix/*")
  [ -z "$outside" ] || desktop_fail "installed outside $prefix: $outside"
  files=$(cd "$root$prefix" && find . \( -type f -o -type l \) -printf '%m %P\n' | sort)
  [ "$files" = "$(sort <<<"$expected_files")" ] ||
    desktop_fail "files under $prefix:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"
  bad_dirs=$(find "$root$prefix" -type d ! -perm 755)
  [ -z "$bad_dirs" ] || desktop_fail "folders not 755: $bad_dirs"
  check_saver_script "$root$prefix"
done

usr=$tmp/root-_usr/usr

# The menu entry: valid, opens the settings under the program's icon, listed
# with the desktop's settings.
entry=$usr/share/applications/orvalo.desktop
desktop-file-validate "$entry" || desktop_fail "desktop-file-validate rejects the entry"
[ "$(desktop_key "$entry" Exec)" = "orvalo /C" ] || desktop_fail "Exec is not 'orvalo /C'"
[ "$(desktop_key "$entry" Icon)" = orvalo ] || desktop_fail "Icon is not orvalo"
[ "$(desktop_key "$entry" Type)" = Application ] || desktop_fail "Type is not Application"
categories=";$(desktop_key "$entry" Categories)"
for category in Settings DesktopSettings; do
  [[ $categories == *";$category;"* ]] || desktop_fail "Categories lack $category"
done

# The icons: PNG pictures of their folder's size in at most 16 colours.
for size in 16 32; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/orvalo.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] ||
    desktop_fail "$icon: $(file -b "$icon")"
  colours=$(identify -format '%k' "$icon")
  [ "$colours" -le 16 ] || desktop_fail "$icon has $colours colours"
done

# The manual page: compressed, indexed by mandb, rendered without a warning, and
# naming what users look for in it.
page=$usr/share/man/man6/orvalo.6.gz
gzip -t "$page" || desktop_fail "the manual page is not gzip data"
[ "$(lexgrog "$page" 2>&1)" = "$page: \"orvalo - slide show of your own pictures and sounds, as a screen saver\"" ] ||
  desktop_fail "mandb reads no NAME line: $(lexgrog "$page" 2>&1)"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || desktop_fail "man warns: $warnings"
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || desktop_fail "groff warns: $warnings"
# Wide enough that no word is broken at a line's end.
text=$(MANWIDTH=400 man -l "$page" 2>/dev/null)
# shellcheck disable=SC2088  # the page's text, tildes and all
for phrase in "orvalo /S" "orvalo /C" "exit status 0" orvalo23.ini XDG_CONFIG_HOME "~/.config" \
  Picdis JpegConfig WavConfig xss-lock xautolock xidlehook swayidle XSCREENSAVER_WINDOW \
  "~/.xscreensaver" "XSECURELOCK_SAVER=" SIGTERM SIGINT SIGHUP SDL_SOUNDFONTS default-GM.sf3 \
  "Orvalo Screensaver 2.4"; do
  [[ $text == *"$phrase"* ]] || desktop_fail "the manual page does not mention '$phrase'"
done
# The host script that the page names is the one installed.
named=$(grep -o 'XSECURELOCK_SAVER=[^ ]*' <<<"$text" | head -n 1 | cut -d= -f2)
if [ "$named" != /usr/libexec/orvalo/orvalo-saver ] || [ ! -x "$tmp/root-_usr$named" ]; then
  desktop_fail "the page names $named, which is not installed"
fi
echo ok
