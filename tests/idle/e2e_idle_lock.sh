# orvalo-idle and the desktop's lock, on a bare X server with a session bus
# where a stand-in serves the lock: GNOME Shell's org.gnome.ScreenSaver on the
# session bus (with "gnome"), or logind's session and its LockedHint on a system
# bus of the test's own (with "logind"). A lock ends the running show, a locked
# session gets no show however long it is idle, and once unlocked the next idle
# period starts the show again.
#
#   e2e_idle_lock.sh gnome|logind
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

lock=${1:?gnome or logind}
idle_setup
idle_x11_session
case "$lock" in
  gnome)
    stand_in=gnome-shield
    names="GNOME's lock (org.gnome.ScreenSaver)"
    ;;
  logind)
    # A second bus, in the system bus's place.
    session_bus=$bus
    idle_start_bus system
    SESSION_ENV+=(DBUS_SYSTEM_BUS_ADDRESS="$bus")
    bus=$session_bus
    stand_in=logind-session
    names="logind's session lock"
    ;;
  *) e2e_fail "no such lock: $lock" ;;
esac
move() { xdotool mousemove $((RANDOM % 500 + 10)) $((RANDOM % 500 + 10)); }

shield_log=$E2E_TMP/shield.log
(in_session exec "$IDLE_HELPER" "$stand_in" >"$shield_log" 2>&1) &
shield=$!
E2E_PIDS+=("$shield")
wait_until 10 grep -x unlocked "$shield_log" >/dev/null ||
  e2e_fail "the stand-in for the lock does not start: $(cat "$shield_log")"
toggle_lock() {
  local want=$1
  kill -USR1 "$shield"
  wait_until 5 bash -c "tail -n 1 '$shield_log' | grep -x $want" >/dev/null ||
    e2e_fail "the stand-in for the lock is not $want"
}

start_idle_expect_show move
grep "no show while: .*$names" "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it follows $names"
toggle_lock locked
wait_until 5 no_show || e2e_fail "the show runs on in a locked session"
grep 'the session locked: ending the show' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say why the show ended"

expect_no_show_after_input move
grep 'idle, but the session is locked: no show' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say why no show starts"

toggle_lock unlocked
expect_show_after_input move
expect_sigterm_ends_all
