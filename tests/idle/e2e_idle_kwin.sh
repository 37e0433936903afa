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
idle_start_bus
SESSION_ENV=(WAYLAND_DISPLAY=wayland-orvalo DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=wayland
  SDL_AUDIODRIVER=dummy)
# KWin offers its fake input only to the programs it trusts, unless told to
# leave the check out.
(in_session exec env KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$E2E_TMP/kwin_wayland" --virtual \
  --no-lockscreen --width 1024 --height 768 --socket wayland-orvalo >"$E2E_TMP/kwin.log" 2>&1) &
E2E_PIDS+=($!)
wait_until 20 test -S "$runtime/wayland-orvalo" ||
  idle_skip "KWin does not start: $(tail -n 5 "$E2E_TMP/kwin.log")"
key() { in_session "$IDLE_HELPER" kwin-key; }

start_idle_expect_show key
grep 'through Wayland ext_idle_notifier_v1' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches ext_idle_notifier_v1"
expect_show_again_after_input key

expect_hold_round wayland-inhibit key

expect_sigterm_ends_all
