#!/usr/bin/env bash
# A signal sent at once after the start (an idle tool that starts the saver and
# stops it again straight away) ends the run in order with status 0, however early
# it comes.
#
# First, held before its application object exists: the Wayland display it is
# given takes the connection and never answers, so the start waits there until
# the signal ends it (through the last-resort watchdog, since no event loop runs).
# Then 100 starts on the X server, each signalled within its first 25 ms. The
# signal waits until the handlers are in (a few milliseconds after the process
# runs the program): before that the dynamic loader is still mapping the
# libraries, where no program can catch anything yet.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

python3 "$ORVALO_SOURCE_DIR/tests/saver/silent_display.py" "$E2E_TMP/wayland" \
  >"$E2E_TMP/display.log" &
E2E_PIDS+=($!)
wait_until 5 grep -q ready "$E2E_TMP/display.log" || e2e_fail "the silent display did not start"
for signal in TERM INT HUP; do
  : >"$E2E_TMP/display.log"
  WAYLAND_DISPLAY="$E2E_TMP/wayland" QT_QPA_PLATFORM=wayland start_orvalo /S
  wait_until 5 grep -q connected "$E2E_TMP/display.log" || e2e_fail "no connection to the display"
  kill -"$signal" "$ORVALO_PID"
  expect_exit_zero "$ORVALO_PID" 5
done

# Whether process $1 catches SIGTERM (bit 15 of its caught-signal mask).
catches_term() {
  local line
  while read -r line; do
    if [[ $line == SigCgt:* ]]; then
      (((16#${line#SigCgt:[[:space:]]} >> 14) & 1))
      return
    fi
  done <"/proc/$1/status"
  return 1
}

name=$(basename "$ORVALO" | cut -c1-15)
signals=(TERM INT HUP)
for run in $(seq 1 100); do
  signal=${signals[$((run % 3))]}
  delay_ms=$((RANDOM % 26))
  "$ORVALO" /S >"$E2E_TMP/run.log" 2>&1 &
  pid=$!
  comm=
  until [ "$comm" = "$name" ]; do
    read -r comm <"/proc/$pid/comm" || e2e_fail "run $run: the process ended before it ran"
  done
  sleep "0.$(printf '%03d' "$delay_ms")"
  until catches_term "$pid"; do
    [ -e "/proc/$pid/status" ] || e2e_fail "run $run: the process ended unsignalled"
  done
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] ||
    e2e_fail "run $run: SIG$signal after ${delay_ms} ms ended the run with status $status"
done
echo "ok"
