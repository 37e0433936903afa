# orvalo-idle under mutter (headless, GNOME's compositor, a session bus of its
# own): it watches org.gnome.Mutter.IdleMonitor; the show starts after the idle
# time and not before; once it has ended, the next idle period after input
# (a key and a click through mutter's remote desktop session, which count as
# input but do not reach the show's window here) starts it again; an
# org.freedesktop.ScreenSaver
# inhibition (served by orvalo-idle, as no GNOME Shell runs here) keeps it off;
# SIGTERM ends orvalo-idle and its show.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

command -v mutter >/dev/null || idle_skip "mutter is not installed"
idle_setup
idle_start_bus
SESSION_ENV=(WAYLAND_DISPLAY=wayland-orvalo DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=wayland
  SDL_AUDIODRIVER=dummy)
(in_session exec mutter --headless --wayland --no-x11 --virtual-monitor 1280x1024 \
  --wayland-display wayland-orvalo >"$E2E_TMP/mutter.log" 2>&1) &
E2E_PIDS+=($!)
idle_monitor() {
  in_session gdbus call --session --dest org.gnome.Mutter.IdleMonitor \
    --object-path /org/gnome/Mutter/IdleMonitor/Core \
    --method org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1
}
wait_until 20 idle_monitor || idle_skip "mutter does not start: $(tail -n 5 "$E2E_TMP/mutter.log")"
key() { in_session "$IDLE_HELPER" mutter-key; }

start_idle_expect_show key
grep 'through GNOME org.gnome.Mutter.IdleMonitor' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches mutter's idle monitor"
end_show() {
  kill -TERM "$(show_pid)"
  wait_until 5 no_show || e2e_fail "the show does not end on SIGTERM"
}
end_show
expect_show_after_input key
end_show

expect_hold_round dbus-inhibit key

expect_sigterm_ends_all
