# After every window the settings dialog opens (the message boxes of each kind,
# both file dialogs, About and More Software) the keyboard is back in the dialog:
# each window is transient for it, and once the window closes the next Tab or
# Shift+Tab moves the focus among the dialog's controls, shown by what Return then
# opens. Run with no window manager, under openbox and under xfwm4 (the first
# argument: none, openbox or xfwm4), each on an X server of its own.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
wm=${1:?the window manager to test under: none, openbox or xfwm4}
case "$wm" in
  none) ;;
  openbox | xfwm4) command -v "$wm" >/dev/null || { echo "SKIP: $wm is not installed"; exit 77; } ;;
  *) e2e_fail "unknown window manager $wm" ;;
esac
if [ "$wm" = xfwm4 ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${ORVALO_FOCUS_BUS:-}" ]; then
  # xfwm4 reads its settings through a session bus and fails to start without one.
  export ORVALO_FOCUS_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

E2E_TMP=$(mktemp -d)
E2E_PIDS=()
trap e2e_cleanup EXIT
export XDG_CONFIG_HOME="$E2E_TMP/config" XDG_RUNTIME_DIR="$E2E_TMP/runtime" HOME="$E2E_TMP/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
SETTINGS="$XDG_CONFIG_HOME/orvalo23.ini"

# An X server of this test's own: it picks a free display and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_TMP/display" \
  >"$E2E_TMP/xvfb.log" 2>&1 &
E2E_PIDS+=($!)
display_known() { grep -q '^[0-9][0-9]*$' "$E2E_TMP/display"; }
wait_until 20 display_known || {
  cat "$E2E_TMP/xvfb.log" >&2
  echo "SKIP: Xvfb did not start"
  exit 77
}
export DISPLAY=":$(cat "$E2E_TMP/display")"
unset WAYLAND_DISPLAY

case "$wm" in
  openbox) openbox --sm-disable >"$E2E_TMP/wm.log" 2>&1 & E2E_PIDS+=($!) ;;
  xfwm4) xfwm4 --compositor=off --sm-client-disable >"$E2E_TMP/wm.log" 2>&1 & E2E_PIDS+=($!) ;;
esac
if [ "$wm" != none ]; then
  wait_for_window_manager 20 || { cat "$E2E_TMP/wm.log" >&2; e2e_fail "$wm did not start"; }
fi

# A full picture list, so that Add Picture ends with the maximum message, and an
# empty sound list, whose switch is disabled and so takes no Tab.
mkdir -p "$HOME/Pictures"
convert -size 8x8 xc:red "$HOME/Pictures/extra.jpg"
for i in $(seq 1 200); do
  PICTURES+=("/nowhere/p$i.jpg")
done
OPTIONS=$'Sound=0\nSeq=1\nColor=4\nPicdis=2\nTime=1\nHeight=25\nWidth=25' write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
wait_for_focus "$id" 10 || e2e_fail "the dialog never got the input focus"

# The window the dialog opened (titled $1; $2 says what it is) is transient for
# the dialog, takes the focus, and is closed with the keys $3...
close_window() {
  local title=$1 what=$2 window owner
  shift 2
  window=$(wait_for_window "$title") || e2e_fail "$what: no window \"$title\""
  owner=$(xprop -id "$window" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  [ "$((owner))" = "$((id))" ] || e2e_fail "$what: transient for '${owner:-nothing}', not $id"
  wait_for_focus "$window" 5 || e2e_fail "$what: \"$title\" never got the input focus"
  xdotool key "$@"
  wait_for_no_window "$title" || e2e_fail "$what: \"$title\" stayed open"
}
# The same, and then the dialog has the input focus again.
round() {
  close_window "$@"
  wait_for_focus "$id" 5 || e2e_fail "$2: the dialog did not get the input focus back"
  e2e_log "$wm: $2: closed, focus back"
}

# OK, the picture list, Remove Picture: the warning, cancelled.
xdotool key Tab Tab Tab Return
round Warning "warning box" Escape
# Tab to Add Sound File: the sound file dialog, cancelled.
xdotool key Tab Return
round Open "sound file dialog" Escape
# Tab past the disabled switch to Remove Sound File: the information box.
xdotool key Tab Return
round Information "information box" Return
# Back to Add Picture: the picture file dialog takes a file, and the full list
# answers with the maximum message.
xdotool key shift+Tab shift+Tab shift+Tab Return
window=$(wait_for_window Open) || e2e_fail "Shift+Tab to Add Picture opened no file dialog"
wait_for_focus "$window" 5 || e2e_fail "the picture file dialog never got the input focus"
xdotool key alt+n
xdotool type --delay 20 "$HOME/Pictures/extra.jpg"
xdotool key Return
round Confirm "confirmation box after the picture file dialog" Return
# Tab to Remove Picture, with the highlighted entry changed behind the dialog:
# the warning, confirmed, then the error.
sed -i 's|^Name1=/nowhere/p1.jpg$|Name1=/elsewhere/p1.jpg|' "$SETTINGS"
xdotool key Tab Return
close_window Warning "warning box, confirmed" Return
round Error "error box" Return
# Tab past the delay and colour groups to About.
xdotool key Tab Tab Tab Tab Tab Return
round Orvalo "About" Return
# Tab, then back past About and both groups to Remove Sound File: the
# information box again (Shift+Tab alone would land on Add Sound File).
xdotool key Tab shift+Tab shift+Tab shift+Tab shift+Tab Return
round Information "information box after About" Return
# Back round to More Software, from the first control backwards.
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return
round "More Software" "More Software" Return
# Tab from More Software reaches OK: Return closes the dialog.
xdotool key Tab Return
expect_exit_zero "$dialog" 5
echo "ok"
