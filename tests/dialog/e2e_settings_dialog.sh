# The settings run under a real X server: /C opens the dialog centred in its
# colour; a slide show started meanwhile runs until a key; OK clicked with the
# mouse writes the options and ends the program with status 0.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

# Clicks the OK button's centre (in the window: at 520,420, 75 x 17) once the
# window is drawn.
click_ok() {
  local id=$1 X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$id")"
  wait_for_pixel "$E2E_TMP/before-ok.png" $((X + 3)) $((Y + 3)) 5F73AF 0 10
  xdotool mousemove $((X + 557)) $((Y + 428)) click 1
}

# First start: no settings file yet.
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
eval "$(xdotool getwindowgeometry --shell "$id")"
[ "$WIDTH" = 607 ] && [ "$HEIGHT" = 445 ] || e2e_fail "dialog is ${WIDTH}x$HEIGHT"
[ "$X" = $(((1024 - 607) / 2)) ] && [ "$Y" = $(((768 - 445) / 2)) ] || e2e_fail "dialog at $X,$Y"
[ -f "$SETTINGS" ] || e2e_fail "the dialog did not create the settings file"
[ "$(settings_value Options Repeat)" = 0 ] || e2e_fail "no Repeat in the dialog's set"
[ -z "$(settings_value Options Seq)" ] || e2e_fail "the dialog's set wrote Seq"
shot="$E2E_TMP/dialog.png"
wait_for_pixel "$shot" $((X + 3)) $((Y + 3)) 5F73AF 0
expect_pixel "$shot" $((X + 290)) $((Y + 150)) 5F73AF
expect_pixel "$shot" $((X + 200)) $((Y + 100)) FFFFFF

# A slide show while the dialog is open runs normally, until a key.
start_orvalo /S
saver=$ORVALO_PID
wait_for_window tessivar >/dev/null || e2e_fail "no saver window while the dialog is open"
# Nothing listed: the show draws its white message screen over the dialog.
wait_for_pixel "$E2E_TMP/saver.png" 5 5 FFFFFF 0 10
kill -0 "$saver" 2>/dev/null || e2e_fail "the slide show ended by itself"
xdotool mousemove 10 10 key space
expect_exit_zero "$saver" 5
kill -0 "$dialog" 2>/dev/null || e2e_fail "the dialog ended with the slide show"

# OK, clicked as a user clicks it.
click_ok "$id"
expect_exit_zero "$dialog" 5
for pair in Sound=0 Seq=1 Color=4 Picdis=4 Time=2 Height=25 Width=25; do
  [ "$(settings_value Options "${pair%%=*}")" = "${pair#*=}" ] ||
    e2e_fail "OK wrote $(settings_value Options "${pair%%=*}") for ${pair%%=*}"
done

# A stored file: its options are shown and OK writes them back, mended.
PICTURES=(/nowhere/a.jpg /nowhere/b.jpg)
SOUNDS=(/nowhere/c.wav)
OPTIONS=$'Sound=1\nSeq=0\nColor=2\nPicdis=9\nTime=3\nHeight=5000\nWidth=10' write_listing
start_orvalo /c:1234
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog for /c:1234"
click_ok "$id"
expect_exit_zero "$dialog" 5
for pair in Sound=1 Seq=0 Color=2 Picdis=5 Time=3 Height=5000 Width=25; do
  [ "$(settings_value Options "${pair%%=*}")" = "${pair#*=}" ] ||
    e2e_fail "OK wrote $(settings_value Options "${pair%%=*}") for ${pair%%=*}"
done
[ "$(settings_value JpegConfig Name2)" = /nowhere/b.jpg ] || e2e_fail "OK touched the lists"

# One picture listed: OK shows the note, and Return on it ends the program.
PICTURES=(/nowhere/only.jpg)
SOUNDS=()
write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
click_ok "$id"
wait_for_window Confirm >/dev/null || e2e_fail "no note for the one picture"
kill -0 "$dialog" 2>/dev/null || e2e_fail "the program ended before the note was answered"
xdotool key Return
expect_exit_zero "$dialog" 5
echo "ok"
