# While a slide show is on screen, a second /S and a /C end at once with status 0;
# after it ends, /S starts again.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

start_orvalo /S
first=$ORVALO_PID
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"

for argument in /S /s /C /c:1234; do
  start_orvalo "$argument"
  expect_exit_zero "$ORVALO_PID" 3
done
[ "$(xdotool search --onlyvisible --name '^tessivar$' | wc -l)" -eq 1 ] || e2e_fail "a second saver window"
kill -0 "$first" || e2e_fail "the first slide show ended"

xdotool mousemove 400 300 click 2
expect_exit_zero "$first" 3

# The look-up holds only while a saver window exists.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window after the first ended"
kill -9 "$ORVALO_PID"
wait "$ORVALO_PID" 2>/dev/null || true
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "a crashed saver still blocks the next"
xdotool key Escape
expect_exit_zero "$ORVALO_PID" 3
echo "ok"
