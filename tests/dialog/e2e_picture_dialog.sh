# The picture dialog as a user meets it from the settings window, read over the
# accessibility bus (AT-SPI) and used with the pointer: it opens on "All
# pictures", which lists every kind of picture the show reads beside the JPEGs,
# in either letter case, and nothing else; one selection in its list of two
# folders and a file, made with Ctrl and the pointer, fills three slots in the
# order chosen.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb_with_bus 1024x768 "$@"
# Qt answers the accessibility bus only while assistive technology is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
check=(/usr/bin/python3 "$ORVALO_SOURCE_DIR/tests/dialog/file_dialog_check.py")

# The user's Pictures folder, where the dialog opens: a picture of each kind,
# real files made by each kind's own tools; two folders; and files that are no
# pictures.
pictures="$HOME/Fotos"
mkdir -p "$pictures/2023" "$pictures/2024"
# shellcheck disable=SC2016  # the file names $HOME itself
echo 'XDG_PICTURES_DIR="$HOME/Fotos"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# True colour: heif-enc fails on a palette PNG.
convert -size 40x30 xc:red "PNG24:$E2E_TMP/red.png"
convert "$E2E_TMP/red.png" "$pictures/IMG_0001.JPG"
convert "$E2E_TMP/red.png" "$pictures/beach.jpg"
convert "$E2E_TMP/red.png" "$pictures/2023/old.jpg"
cp "$E2E_TMP/red.png" "$pictures/shot.PNG"
heif-enc -q 80 "$E2E_TMP/red.png" -o "$pictures/phone.heic" >/dev/null
cwebp -quiet "$E2E_TMP/red.png" -o "$pictures/web.webp"
heif-enc -A -q 80 "$E2E_TMP/red.png" -o "$pictures/new.AVIF" >/dev/null
convert "$E2E_TMP/red.png" "$pictures/anim.gif"
echo "not a picture" >"$pictures/notes.txt"
sox -n -r 8000 "$pictures/song.wav" trim 0 0.1

write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
wait_for_focus "$id" 5 || e2e_fail "the dialog never got the input focus"

# From OK, two Tabs reach Add Picture.
xdotool key Tab Tab Return
wait_for_window Open >/dev/null || e2e_fail "Add Picture opened no file dialog"
"${check[@]}" lists "All pictures" 2023 2024 IMG_0001.JPG beach.jpg shot.PNG phone.heic \
  web.webp new.AVIF anim.gif || e2e_fail "what Add Picture lists"

# Not in name order, so that the slots show the order chosen: a click, two
# clicks with Ctrl held, and Open.
positions=$("${check[@]}" where 2024 beach.jpg 2023 Open) || e2e_fail "no place to click"
mapfile -t at <<<"$positions"
# shellcheck disable=SC2086  # "X Y" is two words
{
  xdotool mousemove ${at[0]} click 1
  xdotool keydown ctrl mousemove ${at[1]} click 1 mousemove ${at[2]} click 1 keyup ctrl
  xdotool mousemove ${at[3]} click 1
}
wait_for_no_window Open || e2e_fail "Open did not take the selection"
slots_filled() {
  [ "$(settings_value JpegConfig Name1)" = "$pictures/2024/" ] &&
    [ "$(settings_value JpegConfig Name2)" = "$pictures/beach.jpg" ] &&
    [ "$(settings_value JpegConfig Name3)" = "$pictures/2023/" ] &&
    [ "$(settings_value JpegConfig Name4)" = Null ]
}
wait_until 5 slots_filled || e2e_fail "slots 1-4: $(settings_value JpegConfig Name1)" \
  "$(settings_value JpegConfig Name2) $(settings_value JpegConfig Name3)" \
  "$(settings_value JpegConfig Name4)"

# Escape leaves; the list changes stay made.
wait_for_focus "$id" 5 || e2e_fail "the keyboard did not come back after the file dialog"
xdotool key Escape
expect_exit_zero "$dialog" 5
slots_filled || e2e_fail "the list changes were lost"
echo "ok"
