# The settings dialog as a keyboard user meets it, with no window manager, under
# openbox and under xfwm4 (the first argument: none, openbox or xfwm4): it opens
# active with OK focused; the keyboard alone opens More Software, whose OK Return
# presses at once, and then closes the dialog, writing the options shown; its
# frame, title bar included, is centred on the screen; and it asks the window
# manager for a dialog's frame without minimise and maximise.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
wm=${1:?the window manager to test under: none, openbox or xfwm4}
if [ "$wm" = xfwm4 ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${ORVALO_E2E_INSIDE:-}" ]; then
  # xfwm4 reads its settings through a session bus and fails to start without one.
  exec dbus-run-session -- bash "$0" "$@"
fi
e2e_under_xvfb 1024x768 "$@"

case "$wm" in
  none) ;;
  openbox) openbox --sm-disable >"$E2E_TMP/wm.log" 2>&1 & E2E_PIDS+=($!) ;;
  xfwm4) xfwm4 --compositor=off --sm-client-disable >"$E2E_TMP/wm.log" 2>&1 & E2E_PIDS+=($!) ;;
  *) e2e_fail "unknown window manager $wm" ;;
esac
if [ "$wm" != none ]; then
  deadline=$(($(now_ms) + 10000))
  until wmctrl -m >/dev/null 2>&1; do
    [ "$(now_ms)" -lt $deadline ] || { cat "$E2E_TMP/wm.log" >&2; e2e_fail "$wm did not start"; }
    sleep 0.1
  done
fi

# Web pages the program asks to open are recorded, not opened.
mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$E2E_TMP/opened" >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH" BROWSER="$E2E_TMP/bin/xdg-open"

# A stored file whose options are not the defaults, so that what Return writes
# can only come from what the dialog shows.
PICTURES=(/nowhere/a.jpg /nowhere/b.jpg)
SOUNDS=(/nowhere/c.wav)
OPTIONS=$'Sound=1\nSeq=0\nColor=2\nPicdis=9\nTime=3\nHeight=300\nWidth=10' write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"

# The window manager frames the window after mapping it: wait until the window
# stands where a centred frame puts it, with the extents the manager gives.
extents() {
  xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' '
}
deadline=$(($(now_ms) + 10000))
while :; do
  left=0 right=0 top=0 bottom=0
  if [ "$wm" != none ]; then
    IFS=, read -r left right top bottom <<<"$(extents)"
    left=${left:-} right=${right:-} top=${top:-} bottom=${bottom:-}
  fi
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print "X=" $NF} /Absolute upper-left Y/ {print "Y=" $NF}')"
  if [ -n "$top" ]; then
    frame_x=$((X - left)) frame_y=$((Y - top))
    want_x=$(((1024 - (607 + left + right)) / 2)) want_y=$(((768 - (445 + top + bottom)) / 2))
    [ "$frame_x" = "$want_x" ] && [ "$frame_y" = "$want_y" ] && break
  fi
  [ "$(now_ms)" -lt $deadline ] ||
    e2e_fail "frame at ${frame_x:-?},${frame_y:-?} (extents ${left:-?},${right:-?},${top:-?},${bottom:-?}), expected ${want_x:-?},${want_y:-?}"
  sleep 0.1
done
e2e_log "$wm: frame at $frame_x,$frame_y, extents $left,$right,$top,$bottom"

# A dialog's window type, and Motif hints that offer the close control and no
# minimise or maximise (functions: close 0x20, minimise 0x8, maximise 0x10;
# decorations: minimise 0x20, maximise 0x40).
xprop -id "$id" _NET_WM_WINDOW_TYPE | grep '= _NET_WM_WINDOW_TYPE_DIALOG' >/dev/null ||
  e2e_fail "window type: $(xprop -id "$id" _NET_WM_WINDOW_TYPE)"
read -r flags functions decorations _ <<<"$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr ',' ' ')"
[ $((flags & 1)) = 1 ] && [ $((functions & 0x20)) != 0 ] && [ $((functions & 0x19)) = 0 ] &&
  [ $((decorations & 0x60)) = 0 ] || e2e_fail "Motif hints $flags $functions $decorations"
if [ "$wm" != none ]; then
  # What the window manager made of them. Openbox keeps minimise on every dialog
  # whatever it is asked; xfwm4 follows the hints.
  actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
  e2e_log "$wm: $actions"
  grep -q _NET_WM_ACTION_CLOSE <<<"$actions" || e2e_fail "no close control: $actions"
  ! grep -q _NET_WM_ACTION_MAXIMIZE <<<"$actions" || e2e_fail "maximise offered: $actions"
  if [ "$wm" = xfwm4 ]; then
    ! grep -q _NET_WM_ACTION_MINIMIZE <<<"$actions" || e2e_fail "minimise offered: $actions"
  fi
fi
if [ -n "${ORVALO_SCREENSHOT_DIR:-}" ]; then
  screenshot "$ORVALO_SCREENSHOT_DIR/settings-dialog-$wm.png"
fi

# Active and focused: keys go to the dialog without a click.
wait_for_focus "$id" 5 || e2e_fail "the dialog never got the input focus"

# From OK, Shift+Tab reaches "More Software"; Return opens it, and Return at once
# presses its OK, not the first "Download Here" button; the dialog then has the
# focus again, and Tab goes on from "More Software" to OK.
more_software_round() {
  local more deadline
  xdotool key shift+Tab Return
  more=$(wait_for_window "More Software") || e2e_fail "Return on More Software opened nothing"
  wait_for_focus "$more" 5 || e2e_fail "More Software never got the input focus"
  xdotool key Return
  deadline=$(($(now_ms) + 5000))
  while xdotool search --onlyvisible --name '^More Software$' >/dev/null 2>&1; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "Return did not close More Software"
    sleep 0.1
  done
  [ ! -s "$E2E_TMP/opened" ] || e2e_fail "Return opened $(cat "$E2E_TMP/opened")"
  wait_for_focus "$id" 5 || e2e_fail "the dialog did not get the focus back"
  xdotool key Tab
}
more_software_round
xdotool key Return
expect_exit_zero "$dialog" 5
for pair in Sound=1 Seq=0 Color=2 Picdis=5 Time=3 Height=300 Width=25; do
  [ "$(settings_value Options "${pair%%=*}")" = "${pair#*=}" ] ||
    e2e_fail "Return wrote $(settings_value Options "${pair%%=*}") for ${pair%%=*}"
done
echo "ok"
