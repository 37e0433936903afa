# Every argument that chooses no role ends the program at once, silently, with
# status 0 and no window; /S in any case and with a second argument starts the show.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 640x480 "$@"

ends=("" "/P 1234" "/A" "-s" "S" "/" "/S:1234" "/Sx")
for argument in "${ends[@]}"; do
  if [ -z "$argument" ]; then
    start_orvalo
  else
    # shellcheck disable=SC2086 # "/P 1234" is two arguments
    start_orvalo $argument
  fi
  expect_exit_zero "$ORVALO_PID" 3
  [ ! -s "$ORVALO_LOG" ] || e2e_fail "'$argument' printed: $(cat "$ORVALO_LOG")"
  [ ! -e "$SETTINGS" ] || e2e_fail "'$argument' created the settings file"
done

for argument in "/S" "/s" "/S 1234"; do
  # shellcheck disable=SC2086
  start_orvalo $argument
  wait_for_window tessivar >/dev/null || e2e_fail "'$argument' shows no saver window"
  xdotool key a
  expect_exit_zero "$ORVALO_PID" 3
done
echo "ok"
