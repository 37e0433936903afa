# Shared helpers of orvalo-idle's end-to-end tests, sourced after
# tests/e2e/lib.sh. A test sets up its session with idle_setup, sets
# SESSION_ENV (and SESSION_AS) for in_session, starts its display server and
# then uses start_idle, expect_show_after and end_show_by_input.

ORVALO_IDLE=${ORVALO_IDLE:-$ORVALO_BUILD_DIR/orvalo-idle}
IDLE_HELPER=${IDLE_HELPER:-$ORVALO_BUILD_DIR/tests/idle/orvalo-idle-helper}
# The idle time the tests ask for, in seconds.
IDLE_S=3
# How much sooner than IDLE_S the compositor's own idle timer may fire, in ms:
# orvalo-idle starts the show when the compositor says the idle time is over, so
# it is as exact as that timer and no more.
IDLE_EARLY_MS=0

# Ends the test as skipped (ctest's status 77), saying why.
idle_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

# Makes E2E_TMP with a home for the session (home, runtime, config) and a
# settings file whose slide show is a blue picture over the whole screen.
idle_setup() {
  E2E_TMP=$(mktemp -d)
  E2E_PIDS=()
  trap e2e_cleanup EXIT
  e2e_blue_session_home
  IDLE_LOG=$E2E_TMP/orvalo-idle.log
  # e2e_fail prints it: orvalo-idle's lines and the show's, which it passes on.
  ORVALO_LOG=$IDLE_LOG
}

# The session's own variables (display, bus, toolkit), besides home, PATH,
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME; and the command that runs a program as
# the session's user (none: as this one).
SESSION_ENV=()
SESSION_AS=()

# Runs "$@" in the session (with "exec" first: in place of this shell).
in_session() {
  local exec=()
  if [ "$1" = exec ]; then
    exec=(exec)
    shift
  fi
  "${exec[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$home/config" "${SESSION_ENV[@]}" "${SESSION_AS[@]}" "$@"
}

# Starts a bus of the test's own (a session bus; named $1, default "bus"); its
# address is bus.
idle_start_bus() {
  local name=${1:-bus}
  dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$E2E_TMP/$name" \
    >"$E2E_TMP/$name.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 10 test -s "$E2E_TMP/$name" ||
    idle_skip "dbus-daemon does not start: $(cat "$E2E_TMP/$name.log")"
  bus=$(head -n 1 "$E2E_TMP/$name")
}

# Starts a bare X server (Xvfb, of size $1, default 1024x768) and exports its
# DISPLAY.
idle_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$E2E_TMP/display" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 10 test -s "$E2E_TMP/display" || idle_skip "Xvfb does not start: $(cat "$E2E_TMP/xvfb.log")"
  export DISPLAY=:$(head -n 1 "$E2E_TMP/display")
}

# A session on a bare X server with a session bus of its own, for in_session.
idle_x11_session() {
  idle_start_xvfb
  idle_start_bus
  SESSION_ENV=(DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy)
}

# Copies orvalo, orvalo-idle and the helper into folder $1, for a session run
# as another user who may not reach the build, and points the variables at them.
idle_copy_programs() {
  copy_program_for_user "$1"
  cp "$ORVALO_IDLE" "$1/orvalo-idle"
  cp "$IDLE_HELPER" "$1/orvalo-idle-helper"
  chmod a+rx "$1/orvalo-idle" "$1/orvalo-idle-helper"
  ORVALO_IDLE=$1/orvalo-idle
  IDLE_HELPER=$1/orvalo-idle-helper
}

# Starts orvalo-idle --idle $IDLE_S in the session (it runs the orvalo beside
# it); its pid is IDLE_PID.
start_idle() {
  (in_session exec "$ORVALO_IDLE" --idle "$IDLE_S" >>"$IDLE_LOG" 2>&1) &
  IDLE_PID=$!
  E2E_PIDS+=("$IDLE_PID")
}

# Runs input command "$@", then asserts that the show comes no sooner than the
# idle time after it.
expect_show_after_input() {
  local mark
  mark=$(now_ms)
  "$@"
  expect_show_after "$mark"
}

# Runs input command "$@", starts orvalo-idle and asserts that the first show
# comes no sooner than the idle time after that input.
start_idle_expect_show() {
  local mark
  mark=$(now_ms)
  "$@"
  start_idle
  expect_show_after "$mark"
}

# The pid of the show orvalo-idle runs, if it runs one.
show_pid() { pgrep -P "$IDLE_PID" -x orvalo 2>/dev/null | head -n 1; }
show_running() { [ -n "$(show_pid)" ]; }
no_show() { ! show_running; }
idle_running() { kill -0 "$IDLE_PID" 2>/dev/null; }

# Waits up to $2 seconds (default 30) for the show, and asserts that it came no
# sooner than IDLE_S seconds after $1 (now_ms taken before the last input).
expect_show_after() {
  local since=$1 deadline=$(($(now_ms) + ${2:-30} * 1000)) after
  until show_running; do
    idle_running || e2e_fail "orvalo-idle has ended"
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "no show within ${2:-30} s"
    sleep 0.05
  done
  after=$(($(now_ms) - since))
  [ $after -ge $((IDLE_S * 1000 - IDLE_EARLY_MS)) ] ||
    e2e_fail "the show started $after ms after the last input, sooner than $IDLE_S s"
  e2e_log "the show started $after ms after the last input"
}

# Runs the input command "$@" until the show has ended, and sets LAST_INPUT
# to now_ms taken before the first run. A key may reach a new window only once
# the compositor has given it the focus: so input is sent again until it works.
# Whether a repeated key that reached no window counts as activity is the
# compositor's choice, so only the first is sure to: the next show may come no
# sooner than the idle time after it.
end_show_by_input() {
  local tries
  LAST_INPUT=$(now_ms)
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    "$@" || true
    wait_until 2 no_show && return 0
  done
  e2e_fail "input does not end the show"
}

# Ends the show by input command "$@", asserts that the next idle period starts
# it again and ends that one by the same input.
expect_show_again_after_input() {
  end_show_by_input "$@"
  expect_show_after "$LAST_INPUT"
  end_show_by_input "$@"
}

# Holds idleness off with the helper in mode $1 until hold_end; waits until it
# says it holds.
hold_start() {
  HOLD_LOG=$E2E_TMP/hold-$1.log
  (in_session exec "$IDLE_HELPER" "$1" >"$HOLD_LOG" 2>&1) &
  HOLD_PID=$!
  E2E_PIDS+=("$HOLD_PID")
  wait_until 10 grep -x held "$HOLD_LOG" >/dev/null ||
    e2e_fail "the helper does not hold idleness off: $(cat "$HOLD_LOG")"
}
hold_end() {
  kill "$HOLD_PID" 2>/dev/null || true
  wait "$HOLD_PID" 2>/dev/null || true
}

# Asserts that no show starts for twice the idle time after input command "$@".
# A show that came before the hold took effect (its helper may take longer than
# the idle time to start on a loaded machine) is ended by that input first.
expect_no_show_after_input() {
  if show_running; then
    end_show_by_input "$@"
  else
    "$@"
  fi
  holds_for $((2 * IDLE_S + 1)) no_show || e2e_fail "a show started while idleness was held off"
  idle_running || e2e_fail "orvalo-idle has ended"
}

# Holds idleness off with the helper in mode $1 and asserts that no show starts
# after input command "${@:2}" (and, for an org.freedesktop.ScreenSaver
# inhibition, that orvalo-idle names what holds it off); then lets go and
# asserts that the show comes again after that input.
expect_hold_round() {
  local mode=$1
  shift
  hold_start "$mode"
  expect_no_show_after_input "$@"
  if [ "$mode" = dbus-inhibit ]; then
    grep 'held off (org.freedesktop.ScreenSaver inhibition by orvalo-idle-helper' "$IDLE_LOG" \
      >/dev/null || e2e_fail "orvalo-idle does not say what holds idleness off"
  fi
  hold_end
  expect_show_after_input "$@"
}

# Ends orvalo-idle with SIGTERM and asserts that it and its show (if any) end.
expect_sigterm_ends_all() {
  local show
  show=$(show_pid)
  kill -TERM "$IDLE_PID"
  wait_exit "$IDLE_PID" 5 || e2e_fail "orvalo-idle runs on after SIGTERM"
  [ "$E2E_STATUS" = 0 ] || e2e_fail "orvalo-idle ended with status $E2E_STATUS after SIGTERM"
  if [ -n "$show" ]; then
    wait_until 5 bash -c "! kill -0 $show 2>/dev/null" || e2e_fail "the show runs on after SIGTERM"
  fi
}
