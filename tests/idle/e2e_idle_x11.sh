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
idle_x11_session

click() { xdotool mousemove 512 384 click 1; }
move() { xdotool mousemove $((RANDOM % 500 + 10)) $((RANDOM % 500 + 10)); }

start_idle_expect_show move
grep 'through X11 MIT-SCREEN-SAVER extension' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches the X server"
expect_show_again_after_input click

expect_hold_round dbus-inhibit move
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
expect_show_after_input move

expect_sigterm_ends_all
