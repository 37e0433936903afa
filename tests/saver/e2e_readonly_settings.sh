# A read-only settings file: the start-up write of Status fails, the error box says
# so with the full path, and after it the black window ends on a mouse button.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

write_settings <<'INI'
[Options]
Sound=0
Seq=1
INI
chmod 444 "$SETTINGS"

start_orvalo /S
box=$(wait_for_window "Orvalo Screensaver") || e2e_fail "no error box"
# The box copies its text on Ctrl+C; the clipboard then holds title and text.
text=
copied() {
  focus_window "$box" || return 1
  xdotool key ctrl+c
  text=$(clipboard_text)
  [[ $text == *"Unable to write to $SETTINGS."* ]]
}
wait_until 10 copied || e2e_fail "error box text: $text"
xdotool key Return
wait_for_no_window "Orvalo Screensaver" || e2e_fail "Return left the error box open"
wait_for_pixel "$E2E_TMP/shot.png" 512 384 000000 0
expect_pixel "$E2E_TMP/shot.png" 100 250 000000
xdotool mousemove 500 500 click 1
expect_exit_zero "$ORVALO_PID" 3
echo "ok"
