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

mark=$(now_ms)
key
start_idle
expect_show_after "$mark"
grep 'through GNOME org.gnome.Mutter.IdleMonitor' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches mutter's idle monitor"
end_show() {
  kill -TERM "$(show_pid)"
  wait_until 5 no_show || e2e_fail "the show does not end on SIGTERM"
}
end_show
mark=$(now_ms)
key
expect_show_after "$mark"
end_show

hold_start dbus-inhibit
expect_no_show_after_input key
grep 'held off (org.freedesktop.ScreenSaver inhibition by orvalo-idle-helper' "$IDLE_LOG" \
  >/dev/null || e2e_fail "orvalo-idle does not say what holds idleness off"
hold_end
mark=$(now_ms)
key
expect_show_after "$mark"

expect_sigterm_ends_all
