# orvalo-idle on a bare X server (Xvfb, no window manager at first, a session
# bus of its own): the show starts after the idle time and not before, a mouse
# button ends it and the next idle period starts it again; no show while a
# program holds an org.freedesktop.ScreenSaver inhibition (served by
# orvalo-idle, as no desktop does here) or while the active window is
# full-screen; SIGTERM ends orvalo-idle and its show.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

idle_setup
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_TMP/display" \
  >"$E2E_TMP/xvfb.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 test -s "$E2E_TMP/display" || idle_skip "Xvfb does not start: $(cat "$E2E_TMP/xvfb.log")"
export DISPLAY=:$(head -n 1 "$E2E_TMP/display")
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
    XDG_CONFIG_HOME="$home/config" DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$@"
}
click() { xdotool mousemove 512 384 click 1; }
move() { xdotool mousemove $((RANDOM % 500 + 10)) $((RANDOM % 500 + 10)); }

mark=$(now_ms)
move
start_idle
expect_show_after "$mark"
grep 'through X11 MIT-SCREEN-SAVER extension' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches the X server"
end_show_by_input click
expect_show_after "$LAST_INPUT"
end_show_by_input click

hold_start dbus-inhibit
expect_no_show_after_input move
grep 'held off (org.freedesktop.ScreenSaver inhibition by orvalo-idle-helper' "$IDLE_LOG" \
  >/dev/null || e2e_fail "orvalo-idle does not say what holds idleness off"
hold_end
mark=$(now_ms)
move
expect_show_after "$mark"
end_show_by_input click

# A full-screen window, as a window manager marks it, holds the show off. The
# window manager and the window may take longer than the idle time to come on a
# loaded machine: idleness is held off meanwhile, so that no show starts before.
hold_start dbus-inhibit
openbox >"$E2E_TMP/openbox.log" 2>&1 &
E2E_PIDS+=($!)
wait_for_window_manager || e2e_fail "openbox does not start"
xmessage -name orvalofullscreen 'a full-screen video' >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for_window orvalofullscreen >/dev/null || e2e_fail "no window to make full-screen"
wmctrl -r orvalofullscreen -b add,fullscreen
wmctrl -a orvalofullscreen
wait_until 5 bash -c 'xprop -id "$(xdotool getactivewindow)" _NET_WM_STATE | grep FULLSCREEN' \
  >/dev/null || e2e_fail "the window does not become the active full-screen window"
hold_end
no_show || e2e_fail "a show started while idleness was held off"
expect_no_show_after_input move
grep 'held off (the full-screen window "orvalofullscreen")' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not name the full-screen window"
wmctrl -r orvalofullscreen -b remove,fullscreen
mark=$(now_ms)
move
expect_show_after "$mark"

expect_sigterm_ends_all
