# Under a real Wayland compositor (sway, headless, on Qt's Wayland plugin with no
# X server anywhere) with two outputs: `orvalo /S` covers the whole primary output
# with the picture and the other in black, and a key sent through the
# compositor ends it with status 0; `orvalo /C` opens the
# settings dialog. sway refuses to run as root, so under root everything runs
# as nobody, with a copy of the program in its home.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_own_session "$@"
e2e_blue_session_home
printf 'output HEADLESS-1 resolution 1024x768 position 0 0\noutput HEADLESS-2 resolution 800x600 position 1024 0\nxwayland disable\n' >"$home/sway.conf"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  copy_program_for_user "$home/bin"
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
# Runs a command in the user's session, with no X display to fall back on. Run
# in the background as `(in_session exec ...) &`, so that $! is the command's pid.
in_session() {
  local exec=()
  if [ "$1" = exec ]; then
    exec=(exec)
    shift
  fi
  "${exec[@]}" env -i "${E2E_MARKS[@]}" HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$home/config" \
    WAYLAND_DISPLAY=wayland-orvalo SWAYSOCK="$runtime/sway.sock" QT_QPA_PLATFORM=wayland \
    SDL_AUDIODRIVER=dummy WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" "$@"
}

sway_log=$E2E_TMP/sway.log
# sway takes its IPC socket from SWAYSOCK, but names its Wayland socket after the
# first free number: a link gives that one a fixed name.
(in_session exec env -u WAYLAND_DISPLAY sway -c "$home/sway.conf" >"$sway_log" 2>&1) &
E2E_PIDS+=($!)
deadline=$(($(now_ms) + 10000))
until socket=$(cd "$runtime" && ls wayland-[0-9] 2>/dev/null | head -n 1) && [ -n "$socket" ] &&
  [ -S "$runtime/sway.sock" ]; do
  [ "$(now_ms)" -lt $deadline ] || { cat "$sway_log" >&2; e2e_fail "sway does not start"; }
  sleep 0.1
done
ln -s "$runtime/$socket" "$runtime/wayland-orvalo"

shot() { in_session grim -o "$1" - >"$E2E_TMP/shot.png"; }
# Wayland knows no primary output: Qt takes the first output the compositor
# announces, and sway lists its outputs in that order, which is not the order of
# their names (sway 1.10 announces HEADLESS-2 first). Prints "NAME WIDTH HEIGHT"
# for each output, the primary first.
outputs() {
  in_session swaymsg -t get_outputs | python3 -c '
import json, sys
for output in json.load(sys.stdin):
    print(output["name"], output["rect"]["width"], output["rect"]["height"])'
}
# Waits up to $1 seconds for output $3, of $4 x $5 pixels, to show only colour
# $2 at its corners and middle.
wait_for_output() {
  local deadline=$(($(now_ms) + $1 * 1000)) point all output=$3 points
  local right=$(($4 - 1)) bottom=$(($5 - 1))
  points=("0 0" "$right 0" "0 $bottom" "$right $bottom" "$(($4 / 2)) $(($5 / 2))")
  while [ "$(now_ms)" -lt $deadline ]; do
    shot "$output"
    all=1
    for point in "${points[@]}"; do
      # shellcheck disable=SC2086  # x and y
      colour_near "$(pixel "$E2E_TMP/shot.png" $point)" "$2" 8 || all=0
    done
    [ $all = 1 ] && return 0
    sleep 0.1
  done
  e2e_fail "$output is not $2 all over (top left $(pixel "$E2E_TMP/shot.png" 0 0))"
}
# Waits for a window titled $1 in sway's tree.
wait_for_sway_window() {
  local deadline=$(($(now_ms) + 10000))
  until in_session swaymsg -t get_tree | grep "\"name\": \"$1\"" >/dev/null; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "no window '$1' in sway"
    sleep 0.1
  done
}

ORVALO_LOG=$E2E_TMP/orvalo-show.log
(in_session exec "$ORVALO" /S >"$ORVALO_LOG" 2>&1) &
show=$!
E2E_PIDS+=("$show")
wait_for_sway_window tessivar
mapfile -t listed < <(outputs)
[ ${#listed[@]} = 2 ] || e2e_fail "sway lists the outputs ${listed[*]}, not two"
# The first picture comes one second after the start; the cover on the other
# output is black from the first frame on.
# shellcheck disable=SC2086  # name, width and height
wait_for_output 5 0000FF ${listed[0]}
# shellcheck disable=SC2086
wait_for_output 5 000000 ${listed[1]}
# Each run of wtype makes a virtual keyboard, and its key counts only once the
# program has taken that keyboard up; on a busy machine that can come too late,
# so the key is sent again until the show ends.
ended=0
for _ in 1 2 3 4 5 6 7 8; do
  in_session wtype -s 300 -k space
  if wait_exit "$show" 1; then
    ended=1
    break
  fi
done
if [ $ended = 0 ]; then
  # A show whose window went but whose process lives on is stuck on its way out.
  in_session swaymsg -t get_tree | grep '"name": "tessivar"' >/dev/null ||
    e2e_fail "the show's window went on a key, but its process does not end"
  e2e_fail "keys sent through the compositor do not end the show"
fi
[ "$E2E_STATUS" = 0 ] || e2e_fail "the show ended with status $E2E_STATUS"

ORVALO_LOG=$E2E_TMP/orvalo-settings.log
(in_session exec "$ORVALO" /C >"$ORVALO_LOG" 2>&1) &
settings=$!
E2E_PIDS+=("$settings")
wait_for_sway_window "Orvalo Screensaver Settings"
kill -TERM "$settings"
wait_exit "$settings" 3 || e2e_fail "the settings dialog does not end on SIGTERM"
echo ok
