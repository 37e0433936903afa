# A staged `cmake --install` puts the program, its menu entry, screen-saver
# listings, icons, manual page and host script in place under the prefix and nowhere else; each file is what
# the desktop's tools accept.
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Every file below the prefix, with its mode.
expected_files="755 bin/orvalo
755 bin/orvalo-idle
755 libexec/orvalo/orvalo-saver
777 libexec/xscreensaver/orvalo
644 $(install_libdir)/orvalo/orvalo-sound.so
644 share/applications/org.orvalo_screensaver.orvalo.desktop
644 share/metainfo/org.orvalo_screensaver.orvalo.metainfo.xml
644 share/applications/screensavers/orvalo.desktop
644 share/xscreensaver/config/orvalo.xml
644 share/icons/hicolor/16x16/apps/orvalo.png
644 share/icons/hicolor/32x32/apps/orvalo.png
644 share/icons/hicolor/64x64/apps/orvalo.png
644 share/man/man1/orvalo-idle.1.gz
644 share/man/man6/orvalo.6.gz
644 share/orvalo/orvalo-idle.desktop"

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
  # MATE's saver runs the program from the hacks' folder.
  [ "$(readlink -f "$root$prefix/libexec/xscreensaver/orvalo")" = "$(readlink -f "$root$prefix/bin/orvalo")" ] ||
    desktop_fail "libexec/xscreensaver/orvalo under $prefix is not the program"
done

usr=$tmp/root-_usr/usr

# The menu entry: valid, opens the settings under the program's icon, listed
# with the desktop's settings.
entry=$usr/share/applications/org.orvalo_screensaver.orvalo.desktop
desktop-file-validate "$entry" || desktop_fail "desktop-file-validate rejects the entry"
[ "$(desktop_key "$entry" Exec)" = "orvalo /C" ] || desktop_fail "Exec is not 'orvalo /C'"
[ "$(desktop_key "$entry" Icon)" = orvalo ] || desktop_fail "Icon is not orvalo"
[ "$(desktop_key "$entry" Type)" = Application ] || desktop_fail "Type is not Application"
categories=";$(desktop_key "$entry" Categories)"
for category in Settings DesktopSettings; do
  [[ $categories == *";$category;"* ]] || desktop_fail "Categories lack $category"
done

# The screen-saver theme entry of MATE's and Xfce's settings: valid, and it runs
# the slide show, which finds the host's window in XSCREENSAVER_WINDOW.
theme=$usr/share/applications/screensavers/orvalo.desktop
report=$(desktop-file-validate "$theme") || desktop_fail "desktop-file-validate rejects the theme entry: $report"
[[ $report != *error:* ]] || desktop_fail "the theme entry: $report"
[ "$(desktop_key "$theme" Exec)" = "orvalo /S" ] || desktop_fail "the theme entry's Exec is not 'orvalo /S'"
[ "$(desktop_key "$theme" TryExec)" = orvalo ] || desktop_fail "the theme entry's TryExec is not orvalo"
[ "$(desktop_key "$theme" Categories)" = "Screensaver;" ] ||
  desktop_fail "the theme entry's Categories are not 'Screensaver;'"
only=";$(desktop_key "$theme" OnlyShowIn)"
for desktop in MATE XFCE; do
  [[ $only == *";$desktop;"* ]] || desktop_fail "the theme entry is not shown in $desktop"
done

# XScreenSaver's description of the hack: well-formed, in the form of the host's
# own files (their elements, each with the attributes they give it, and their
# declaration), running `orvalo /S` and pointing to `orvalo /C` for the settings.
hack=$usr/share/xscreensaver/config/orvalo.xml
host_config=/usr/share/xscreensaver/config
compgen -G "$host_config/*.xml" >/dev/null || desktop_fail "no XScreenSaver hack files in $host_config"
xmllint --noout "$hack" || desktop_fail "the hack description is not well-formed XML"
# "element attribute" pairs, and "element" alone, of the files given.
xml_form() {
  local file
  for file in "$@"; do
    xmllint --xpath '//*' "$file" 2>/dev/null | grep -o '<[A-Za-z_-][^>]*>' |
      sed -E 's/="[^"]*"//g; s/^<//; s/\/?>$//' |
      awk '{ print $1; for (i = 2; i <= NF; i++) print $1, $i }'
  done | sort -u
}
unknown=$(comm -23 <(xml_form "$hack") <(xml_form "$host_config"/*.xml))
[ -z "$unknown" ] || desktop_fail "the hack description uses what no host file does: $unknown"
[ "$(head -n 1 "$hack")" = "$(head -n 1 "$host_config/$(ls "$host_config" | head -n 1)")" ] ||
  desktop_fail "the hack description's declaration differs from the host's"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$hack")" = orvalo ] ||
  desktop_fail "the hack is not named after the program"
[ -n "$(xmllint --xpath 'string(/screensaver/@_label)' "$hack")" ] || desktop_fail "the hack has no label"
[ "$(xmllint --xpath 'string(/screensaver/command/@arg)' "$hack")" = /S ] ||
  desktop_fail "the hack's command does not add /S"
[[ $(xmllint --xpath 'string(/screensaver/_description)' "$hack") == *'"orvalo /C"'* ]] ||
  desktop_fail "the hack's description does not say how to open the settings"

# The icons: PNG pictures of their folder's size in at most 16 colours.
for size in 16 32 64; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/orvalo.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] ||
    desktop_fail "$icon: $(file -b "$icon")"
  colours=$(identify -format '%k' "$icon")
  [ "$colours" -le 16 ] || desktop_fail "$icon has $colours colours"
done

# The manual pages: compressed, indexed by mandb and rendered without a warning;
# the saver's names what users look for in it.
while IFS='|' read -r page name; do
  gzip -t "$page" || desktop_fail "$page is not gzip data"
  [ "$(lexgrog "$page" 2>&1)" = "$page: \"$name\"" ] ||
    desktop_fail "mandb reads no NAME line: $(lexgrog "$page" 2>&1)"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || desktop_fail "man warns on $page: $warnings"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || desktop_fail "groff warns on $page: $warnings"
done <<EOF2
$usr/share/man/man6/orvalo.6.gz|orvalo - slide show of your own pictures and sounds, as a screen saver
$usr/share/man/man1/orvalo-idle.1.gz|orvalo-idle - start the Orvalo slide show when the session is idle
EOF2
page=$usr/share/man/man6/orvalo.6.gz
# Wide enough that no word is broken at a line's end.
text=$(MANWIDTH=400 man -l "$page" 2>/dev/null)
# shellcheck disable=SC2088  # the page's text, tildes and all
for phrase in "orvalo /S" "orvalo /C" "exit status 0" orvalo23.ini XDG_CONFIG_HOME "~/.config" \
  Picdis JpegConfig WavConfig xss-lock xautolock xidlehook swayidle XSCREENSAVER_WINDOW \
  "~/.xscreensaver" "XSECURELOCK_SAVER=" SIGTERM SIGINT SIGHUP SDL_SOUNDFONTS default-GM.sf3 \
  "Orvalo Screensaver 2.4" "does not exist stops the slide show" "every other monitor" DPMS \
  /usr/share/applications/screensavers/orvalo.desktop /usr/share/xscreensaver/config/orvalo.xml; do
  [[ $text == *"$phrase"* ]] || desktop_fail "the manual page does not mention '$phrase'"
done
[[ $text != *"skips files"* ]] || desktop_fail "the manual page says missing files are skipped"
# The host script that the page names is the one installed.
named=$(grep -o 'XSECURELOCK_SAVER=[^ ]*' <<<"$text" | head -n 1 | cut -d= -f2)
if [ "$named" != /usr/libexec/orvalo/orvalo-saver ] || [ ! -x "$tmp/root-_usr$named" ]; then
  desktop_fail "the page names $named, which is not installed"
fi
echo ok
