# orvalo-idle under KWin (kwin_wayland --virtual, ext_idle_notifier_v1): the
# show starts after the idle time and not before, a key through KWin's fake
# input ends it and the next idle period starts it again, a window holding an
# idle inhibitor keeps it off, and SIGTERM ends orvalo-idle and its show. The
# installed kwin_wayland carries a file capability that some machines refuse
# to run: a plain copy runs.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

kwin=$(command -v kwin_wayland) || idle_skip "kwin_wayland is not installed"
# KWin's idle notification may come a little early (2.93 s after the last
# input for 3 s, seen here on a loaded machine: it times idleness with Qt's
# coarse timers, which may fire up to 5 % early): 5 % is allowed.
IDLE_EARLY_MS=$((IDLE_S * 50))
idle_setup
cp "$kwin" "$E2E_TMP/kwin_wayland"
dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$E2E_TMP/bus" \
  >"$E2E_TMP/bus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 test -s "$E2E_TMP/bus" || idle_skip "dbus-daemon does not start: $(cat "$E2E_TMP/bus.log")"
bus=$(head -n 1 "$E2E_TMP/bus")
in_session() {
  local exec=()
  if [ "$1" = exec ]; then
    exec=(exec)
    shift
  fi
  "${exec[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$home/config" WAYLAND_DISPLAY=wayland-orvalo DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy "$@"
}
# KWin offers its fake input only to the programs it trusts, unless told to
# leave the check out.
(in_session exec env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$E2E_TMP/kwin_wayland" --virtual \
  --no-lockscreen --width 1024 --height 768 --socket wayland-orvalo >"$E2E_TMP/kwin.log" 2>&1) &
E2E_PIDS+=($!)
wait_until 20 test -S "$runtime/wayland-orvalo" ||
  idle_skip "KWin does not start: $(tail -n 5 "$E2E_TMP/kwin.log")"
key() { in_session "$IDLE_HELPER" kwin-key; }

mark=$(now_ms)
key
start_idle
expect_show_after "$mark"
grep 'through Wayland ext_idle_notifier_v1' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches ext_idle_notifier_v1"
end_show_by_input key
expect_show_after "$LAST_INPUT"
end_show_by_input key

hold_start wayland-inhibit
expect_no_show_after_input key
hold_end
mark=$(now_ms)
key
expect_show_after "$mark"

expect_sigterm_ends_all
