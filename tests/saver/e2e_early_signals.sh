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

# Sets STATE to the state letter of process $1, a child of this shell: Z once it
# has ended but is not yet reaped (its /proc entry stays until then), X once bash
# has reaped it; and CAUGHT to its caught-signal mask in hex. It reads the file
# without starting a process, so the loops below poll tightly within the first
# milliseconds.
read_status() {
  local key value
  STATE=X CAUGHT=
  {
    while read -r key value; do
      case $key in
        State:) STATE=${value:0:1} ;;
        SigCgt:) CAUGHT=$value ;;
      esac
    done <"/proc/$1/status"
  } 2>/dev/null || true
}

# Whether the process catches SIGTERM (bit 15 of its caught-signal mask), as last
# read by read_status.
catches_term() {
  [ -n "$CAUGHT" ] && (((16#$CAUGHT >> 14) & 1))
}

# Fails the run when the process has ended (as last read by read_status: "the
# process ended $1") or, checked every 50th poll so as not to slow the polling,
# when deadline_ms has passed ("the process neither ended nor $2").
check_alive() {
  [ "$STATE" != Z ] && [ "$STATE" != X ] || e2e_fail "run $run: the process ended $1"
  ((++polls % 50)) || [ "$(now_ms)" -lt "$deadline_ms" ] ||
    e2e_fail "run $run: the process neither ended nor $2 within 5 s"
}

name=$(basename "$ORVALO" | cut -c1-15)
signals=(TERM INT HUP)
for run in $(seq 1 100); do
  signal=${signals[$((run % 3))]}
  delay_ms=$((RANDOM % 26))
  "$ORVALO" /S >"$E2E_TMP/run.log" 2>&1 &
  pid=$!
  polls=0 deadline_ms=$(($(now_ms) + 5000))
  comm=
  until [ "$comm" = "$name" ]; do
    read_status "$pid"
    check_alive "before it ran" "ran the program"
    read -r comm <"/proc/$pid/comm" 2>/dev/null || e2e_fail "run $run: the process ended before it ran"
  done
  sleep "0.$(printf '%03d' "$delay_ms")"
  read_status "$pid"
  until catches_term; do
    check_alive "unsignalled" "caught SIGTERM"
    read_status "$pid"
  done
  kill -"$signal" "$pid"
  wait_exit "$pid" 5 || e2e_fail "run $run: still running 5 s after SIG$signal"
  [ "$E2E_STATUS" = 0 ] ||
    e2e_fail "run $run: SIG$signal after ${delay_ms} ms ended the run with status $E2E_STATUS"
done
echo "ok"
