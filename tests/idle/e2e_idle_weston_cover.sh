# The slide show under weston (desktop shell with its panel) covers the whole
# output, the panel too: a screenshot shows the picture's colour in the top and
# bottom rows as in the middle, also after the show's next frames.
#   e2e_idle_weston_cover.sh headless   weston's headless backend: no seat
#   e2e_idle_weston_cover.sh x11        weston in windows of its own Xvfb, with
#                                       that server's keyboard and pointer as
#                                       its seat, as a desktop session has, and
#                                       two outputs: the second is covered in
#                                       black, its panel too, and a key press
#                                       then ends the show
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

backend=${1:-headless}
command -v weston >/dev/null || idle_skip "weston is not installed"
command -v weston-screenshooter >/dev/null || idle_skip "weston-screenshooter is not installed"
version=$(weston --version 2>&1 | sed -n 's/^weston \([0-9][0-9]*\)\..*/\1/p')
case $backend in
headless)
  # From weston 14 on, the desktop shell takes a mapped full-screen window off
  # its output's full area on the commit that first changes its size as the
  # shell has recorded it (the second frame: the mapping records none), placing
  # it in the work area below the panel, and puts it back only through each
  # seat's activation. The headless backend has no seat, so the window stays
  # below the panel whatever the client does: a plain wl_shm client that sets
  # full-screen and commits twice shows it too. ORVALO_WESTON_ANY=1 runs the
  # test there all the same; the x11 case runs it with a seat.
  [ "${version:-0}" -lt 14 ] || [ -n "${ORVALO_WESTON_ANY:-}" ] ||
    idle_skip "weston $version's desktop shell puts a full-screen window back over the panel only through a seat, and its headless backend has none: from its second frame the window is in the work area below the panel"
  ;;
x11)
  command -v Xvfb >/dev/null || idle_skip "Xvfb is not installed"
  ;;
*) e2e_fail "unknown weston backend $backend" ;;
esac
idle_setup
SESSION_ENV=(WAYLAND_DISPLAY=wayland-orvalo QT_QPA_PLATFORM=wayland SDL_AUDIODRIVER=dummy)
renderer=--renderer=pixman
weston --help 2>&1 | grep -- --renderer >/dev/null || renderer=--use-pixman
weston_env=()
outputs=()
# Points of the screenshot (x y) in the show's blue, and in the covers' black.
show_points=("640 4" "4 20" "1275 30" "640 512" "640 1000" "4 1020" "1275 1023")
cover_points=()
if [ "$backend" = x11 ]; then
  # Two outputs side by side, each a window of the X server. The show goes on
  # the first, the primary screen of the show's toolkit.
  idle_start_xvfb 2560x1024
  # Only weston talks to the X server: the show is a client of weston alone.
  weston_env=(env DISPLAY="$DISPLAY")
  outputs=(--output-count=2)
  cover_points=("1920 4" "1284 20" "2555 30" "1920 512" "1284 1020" "2555 1023")
fi
# --debug lets weston-screenshooter take its screenshots.
(in_session exec "${weston_env[@]}" weston --backend="$backend-backend.so" "$renderer" \
  --socket=wayland-orvalo --width=1280 --height=1024 "${outputs[@]}" --debug \
  >"$E2E_TMP/weston.log" 2>&1) &
E2E_PIDS+=($!)
wait_until 20 test -S "$runtime/wayland-orvalo" ||
  idle_skip "weston does not start: $(tail -n 5 "$E2E_TMP/weston.log")"
if [ "$backend" = x11 ]; then
  # With no window manager both of weston's windows sit at the X server's
  # top-left. The second goes to the right, and the pointer into the first
  # before the show starts, so that keys reach weston (the X server gives them
  # to the window under the pointer) and the pointer does not move after.
  second_window() { xwininfo -root -tree 2>/dev/null | awk '/"Weston Compositor - screen1"/ { print $1; exit }'; }
  has_second_window() { [ -n "$(second_window)" ]; }
  wait_until 10 has_second_window || e2e_fail "weston opens no window for its second output"
  xdotool windowmove "$(second_window)" 1280 0 mousemove 640 512
fi

(in_session exec "$ORVALO" /S >"$IDLE_LOG" 2>&1) &
show=$!
E2E_PIDS+=("$show")
shots=$E2E_TMP/shots
mkdir -p "$shots"
# Whether a new screenshot of all outputs shows the picture's blue at the top,
# middle and bottom of the show's output (the panel is 32 pixels high) and
# black at those of every other output.
covered() {
  local shot point
  rm -f "$shots"/*.png
  (cd "$shots" && in_session weston-screenshooter >/dev/null 2>&1) || return 1
  shot=$(ls "$shots"/*.png 2>/dev/null | head -n 1)
  [ -n "$shot" ] || return 1
  for point in "${show_points[@]}"; do
    # shellcheck disable=SC2086  # x and y
    colour_near "$(pixel "$shot" $point)" 0000FF 8 || return 1
  done
  for point in "${cover_points[@]}"; do
    # shellcheck disable=SC2086  # x and y
    colour_near "$(pixel "$shot" $point)" 000000 8 || return 1
  done
}
wait_until 15 covered || e2e_fail "the show and its covers do not cover every output whole"
# The first picture comes a second after the start, and the show draws again
# at each picture: it still covers the output after them.
holds_for 2.5 covered || e2e_fail "the outputs are no longer covered whole after the show's next frames"
kill -0 "$show" 2>/dev/null || e2e_fail "the show has ended"
if [ "$backend" = x11 ]; then
  # A key pressed on the X server reaches the show through weston's seat and
  # ends it. The show may get the keyboard focus only after the first key: so
  # the key is sent again until the show ends.
  command -v xdotool >/dev/null || idle_skip "xdotool is not installed"
  ended=
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xdotool key space
    if wait_exit "$show" 2; then
      ended=1
      break
    fi
  done
  [ -n "$ended" ] || e2e_fail "a key press through weston's seat does not end the show"
  [ "$E2E_STATUS" = 0 ] || e2e_fail "the show ended with status $E2E_STATUS after a key press"
fi
