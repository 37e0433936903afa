# The start-up error box of a read-only settings file: a host's signal ends the
# run while it is up, at once and with status 0; a click on its OK button is the
# box's own, so afterwards a mouse button still ends the black window, and a
# second saver is refused for as long as that window exists.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

write_settings <<'INI'
[Options]
Sound=0
Seq=1
INI
chmod 444 "$SETTINGS"

for signal in TERM INT HUP; do
  start_orvalo /S
  wait_for_window "Orvalo Screensaver" >/dev/null || e2e_fail "no error box before SIG$signal"
  started=$(now_ms)
  kill -"$signal" "$ORVALO_PID"
  expect_exit_zero "$ORVALO_PID" 10
  e2e_log "SIG$signal ended the run under the error box in $(($(now_ms) - started)) ms"
  # The run's own end, not the last resort's, which ends a stuck run with status 0.
  ! ended_by_last_resort || e2e_fail "SIG$signal under the error box was ended by the last resort"
done

start_orvalo /S
saver=$ORVALO_PID
box=$(wait_for_window "Orvalo Screensaver") || e2e_fail "no error box"
# OK sits at the box's lower right corner.
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + WIDTH - 51)) $((Y + HEIGHT - 23)) click 1
deadline=$(($(now_ms) + 5000))
while xdotool search --onlyvisible --name '^Orvalo Screensaver$' >/dev/null 2>&1; do
  [ "$(now_ms)" -lt $deadline ] || e2e_fail "the click on OK did not close the box"
  sleep 0.1
done
wait_for_window tessivar >/dev/null || e2e_fail "no saver window after the box"
kill -0 "$saver" || e2e_fail "the run ended with the box"

for argument in /S /C; do
  start_orvalo "$argument"
  expect_exit_zero "$ORVALO_PID" 3
done
[ "$(xdotool search --onlyvisible --name '^tessivar$' | wc -l)" -eq 1 ] ||
  e2e_fail "a second saver window while the first is up"

xdotool mousemove 500 500 click 1
expect_exit_zero "$saver" 3
echo "ok"
