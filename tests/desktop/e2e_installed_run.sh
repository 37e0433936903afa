# The installed program runs from its installed place: `orvalo /S` shows the
# slide show and a key ends it; the host script, started without arguments through
# a link as xsecurelock starts its saver, draws into the host's window and ends on
# SIGTERM; the menu entry's command opens the settings.
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"
e2e_under_xvfb 1024x768 "$@"

install_staged "$E2E_TMP/root" /usr
usr=$E2E_TMP/root/usr
ORVALO=$usr/bin/orvalo

# With no settings file there is nothing to show: a white screen with a message.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "the installed program shows no saver window"
wait_for_pixel "$E2E_TMP/shot.png" 5 5 FFFFFF 0
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
[ -f "$SETTINGS" ] || e2e_fail "no settings file in XDG_CONFIG_HOME"

# The host gives its own window in XSCREENSAVER_WINDOW and ends the saver with a
# signal.
xmessage -geometry 400x300+100+100 -name orvalohost orvalohost >/dev/null 2>&1 &
E2E_PIDS+=($!)
host=$(wait_for_window orvalohost) || e2e_fail "no host window"
ln -s "$usr/libexec/orvalo/orvalo-saver" "$E2E_TMP/saver"
ORVALO=$E2E_TMP/saver
XSCREENSAVER_WINDOW=$host start_orvalo
saver=$ORVALO_PID
wait_for_window tessivar >/dev/null || e2e_fail "the host script shows no saver window"
xwininfo -tree -id "$host" | grep '"tessivar"' >/dev/null ||
  e2e_fail "the saver does not draw into the host's window"
kill -TERM "$saver"
expect_exit_zero "$saver" 3

# The menu entry's command, with the program found where the entry is installed.
command=$(desktop_key "$usr/share/applications/org.orvalo_screensaver.orvalo.desktop" Exec)
ORVALO=$usr/bin/${command%% *}
# shellcheck disable=SC2086  # the entry's arguments, split as the desktop splits them
start_orvalo ${command#* }
wait_for_window "Orvalo Screensaver Settings" >/dev/null ||
  e2e_fail "'$command' opens no settings dialog"
kill -TERM "$ORVALO_PID"
wait_exit "$ORVALO_PID" 3 || e2e_fail "the settings dialog does not end on SIGTERM"
echo ok
