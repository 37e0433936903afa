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
sleep 0.3
# The box copies its text on Ctrl+C; the clipboard then holds title and text.
xdotool windowfocus --sync "$box"
xdotool key ctrl+c
sleep 0.3
text=$(xclip -selection clipboard -o 2>/dev/null || true)
case "$text" in
  *"Unable to write to $SETTINGS."*) ;;
  *) e2e_fail "error box text: $text" ;;
esac
xdotool key Return
sleep 0.5
screenshot "$E2E_TMP/shot.png"
expect_pixel "$E2E_TMP/shot.png" 512 384 000000
expect_pixel "$E2E_TMP/shot.png" 100 250 000000
xdotool mousemove 500 500 click 1
expect_exit_zero "$ORVALO_PID" 3
echo "ok"
