# With no settings file the slide show creates it with the saver's defaults,
# shows the white window with its message, and a key ends it with status 0.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
wait_for_pixel "$E2E_TMP/shot.png" 5 5 FFFFFF 0
expect_pixel "$E2E_TMP/shot.png" 1018 762 FFFFFF
expect_pixel "$E2E_TMP/shot.png" 700 600 FFFFFF
# The message is drawn inside the label's box and nowhere else.
[ "$(colours_in "$E2E_TMP/shot.png" 469 106 60 223)" -gt 1 ] || e2e_fail "no text in the label"
[ "$(colours_in "$E2E_TMP/shot.png" 400 300 600 400)" -eq 1 ] || e2e_fail "marks outside the label"

[ -f "$SETTINGS" ] || e2e_fail "no settings file"
[ "$(settings_value Options Status)" = 1 ] || e2e_fail "Status is not 1"
[ "$(settings_value Options Seq)" = 1 ] || e2e_fail "the saver's default set has Seq"
[ -z "$(settings_value Options Repeat)" ] || e2e_fail "the saver's default set has no Repeat"
[ "$(settings_value WavConfig Name200)" = Null ] || e2e_fail "slot 200 not written"

xdotool key space
expect_exit_zero "$ORVALO_PID" 3
echo "ok"
