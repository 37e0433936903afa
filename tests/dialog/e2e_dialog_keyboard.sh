# The settings window from the keyboard alone with no window manager: after a
# message box or a file dialog closes, the keys go on to the button that opened
# it; the picture dialog opens in the user's Pictures folder and takes several
# files at once into consecutive slots; Escape leaves without saving the options.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

# A home whose user folders file names its own Pictures folder, holding three
# pictures.
export HOME="$E2E_TMP/home"
mkdir -p "$HOME/Fotos"
echo 'XDG_PICTURES_DIR="$HOME/Fotos"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
for name in a b c; do
  convert -size 40x30 xc:red "$HOME/Fotos/$name.jpg"
done

# Picdis=9 is shown as the custom size, which OK would write back as 5.
OPTIONS=$'Sound=0\nSeq=1\nColor=4\nPicdis=9\nTime=1\nHeight=25\nWidth=25' write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
wait_for_focus "$id" 5 || e2e_fail "the dialog never got the input focus"

# OK, the picture list, Add Picture, Remove Picture. With no window manager a key
# sent before a new window has the focus is lost, so each box and file dialog is
# waited on until it has it.
xdotool key Tab Tab Tab Return
box=$(wait_for_window Information) || e2e_fail "Remove Picture on an empty list showed nothing"
wait_for_focus "$box" 5 || e2e_fail "the box never got the input focus"
xdotool key Return
wait_for_no_window Information || e2e_fail "Return did not close the box"
wait_for_focus "$id" 5 || e2e_fail "the keyboard did not come back after the box"
xdotool key space
box=$(wait_for_window Information) || e2e_fail "Space after the box reached nothing"
wait_for_focus "$box" 5 || e2e_fail "the second box never got the input focus"
xdotool key Return
wait_for_no_window Information || e2e_fail "Return did not close the box again"
wait_for_focus "$id" 5 || e2e_fail "the keyboard did not come back after the second box"

# Add Picture: three files typed in the order wanted, the names taken from the
# folder the dialog opened in.
xdotool key shift+Tab Return
open=$(wait_for_window Open) || e2e_fail "Add Picture opened no file dialog"
wait_for_focus "$open" 5 || e2e_fail "the file dialog never got the input focus"
xdotool key alt+n
xdotool type --delay 20 '"c.jpg" "a.jpg" "b.jpg"'
xdotool key Return
wait_for_no_window Open || e2e_fail "the file dialog did not take the three files"
slots_filled() {
  [ "$(settings_value JpegConfig Name1)" = "$HOME/Fotos/c.jpg" ] &&
    [ "$(settings_value JpegConfig Name2)" = "$HOME/Fotos/a.jpg" ] &&
    [ "$(settings_value JpegConfig Name3)" = "$HOME/Fotos/b.jpg" ]
}
wait_until 5 slots_filled ||
  e2e_fail "slots 1-3: $(settings_value JpegConfig Name1) $(settings_value JpegConfig Name2) $(settings_value JpegConfig Name3)"
[ "$(settings_value JpegConfig Name4)" = Null ] || e2e_fail "slot 4: $(settings_value JpegConfig Name4)"

# The keyboard is back on Add Picture: Space opens the dialog again, Escape cancels it.
wait_for_focus "$id" 5 || e2e_fail "the keyboard did not come back after the file dialog"
xdotool key space
open=$(wait_for_window Open) || e2e_fail "Space after the file dialog reached nothing"
wait_for_focus "$open" 5 || e2e_fail "the file dialog opened again never got the input focus"
xdotool key Escape
wait_for_no_window Open || e2e_fail "Escape did not cancel the file dialog"
wait_for_focus "$id" 5 || e2e_fail "the keyboard did not come back after cancelling"

# Escape leaves: the options stay as they were, the list changes stay made.
xdotool key Escape
expect_exit_zero "$dialog" 5
[ "$(settings_value Options Picdis)" = 9 ] || e2e_fail "Escape wrote Picdis=$(settings_value Options Picdis)"
slots_filled || e2e_fail "the list changes were lost"
echo "ok"
