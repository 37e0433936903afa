# Started where there is no session bus (a bare X session, an idle tool started
# outside a desktop), the slide show leaves no D-Bus daemon behind: none runs
# for its X display after it ends. The count itself is shown to see a bus that
# the D-Bus library launches for the display. The count looks at this test's own
# processes (their mark): a display number is used again by later tests, and a
# bus launched for another test's display lives until that display's server ends.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"
unset DBUS_SESSION_BUS_ADDRESS

command -v dbus-launch >/dev/null || e2e_fail "dbus-launch (Debian's dbus-x11) is missing"

# The D-Bus processes of this test: their environment carries its mark.
bus_processes() {
  pids_with_env dbus-daemon "ORVALO_E2E_MARK=$ORVALO_E2E_MARK"
  pids_with_env dbus-launch "ORVALO_E2E_MARK=$ORVALO_E2E_MARK"
}
no_bus_processes() {
  [ -z "$(bus_processes)" ]
}
no_bus_processes || e2e_fail "a bus runs for the display before the test"

# Without an address the library launches a bus for the display, and the count
# sees it.
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId \
  >/dev/null 2>&1 || true
launched=$(bus_processes)
[ -n "$launched" ] || e2e_fail "no bus launched for the display: the count sees nothing"
# shellcheck disable=SC2086  # one pid a word
kill $launched
wait_until 5 no_bus_processes || e2e_fail "the launched bus does not end"

start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
leftover=$(bus_processes)
[ -z "$leftover" ] || e2e_fail "D-Bus processes left behind: $(ps -o pid=,args= -p "${leftover//$'\n'/,}")"
echo "ok"
