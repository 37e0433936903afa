# One X screen split into two monitors: run on its own, the slide show fills the
# primary monitor and a cover in the window's colour fills the other; a key on
# either ends the run with status 0, with and without a window manager. A
# monitor added during the run is covered, one taken away is let go, and the
# show follows the primary monitor when it goes and comes back. Drawn into a
# host's window, nothing else is covered.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 2304x1024 "$@"

xrandr --setmonitor M1 1280/338x1024/270+0+0 none
xrandr --setmonitor M2 1024/270x768/203+1280+0 none
# Whatever no window covers shows green.
xsetroot -solid '#00ff00'
shot=$E2E_TMP/shot.png

# Points inside M1 and M2, and one in the strip below M2 that lies on no monitor.
on_m1=(640 900)
on_m2=(1800 400)
below_m2=(1800 900)

# No pictures listed: the show is white with its message, and so is the cover.
# $1 says where the key goes: "show" or "cover".
run_and_end_with_key_on() {
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  local cover
  cover=$(wait_for_window "Orvalo Screensaver") || e2e_fail "no cover window"
  [ "$(xdotool search --onlyvisible --name '^Orvalo Screensaver$' | wc -l)" -eq 1 ] ||
    e2e_fail "not exactly one cover for the one other monitor: $(xdotool search --onlyvisible --name '^Orvalo Screensaver$' | xargs -r -n1 xwininfo -id | grep geometry)"
  wait_for_pixel "$shot" "${on_m2[@]}" FFFFFF 0
  expect_pixel "$shot" "${on_m1[@]}" FFFFFF
  expect_pixel "$shot" "${below_m2[@]}" 00FF00
  # The cover lies exactly over M2.
  [ "$(area_of "$shot" 00FF00)" = "1024x256+1280+768" ] ||
    e2e_fail "uncovered area $(area_of "$shot" 00FF00)"
  if [ "$1" = cover ]; then
    focus_window "$cover" || e2e_fail "the cover never got the input focus"
  fi
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
  wait_for_pixel "$shot" "${on_m2[@]}" 00FF00 0
}
run_and_end_with_key_on show
run_and_end_with_key_on cover

# The same under a window manager, which stacks, places and focuses the windows
# itself.
openbox >/dev/null 2>&1 &
E2E_PIDS+=($!)
wm=$!
wait_for_window_manager || e2e_fail "openbox does not manage windows"
run_and_end_with_key_on show
run_and_end_with_key_on cover
kill "$wm"
wait_exit "$wm" 5 || e2e_fail "openbox does not end"
xsetroot -solid '#00ff00'

# Monitors that come and go during the run: the strip below M2 becomes a monitor
# of its own, then goes again.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
wait_for_pixel "$shot" "${on_m2[@]}" FFFFFF 0
xrandr --setmonitor M3 1024/270x256/68+1280+768 none
wait_for_pixel "$shot" "${below_m2[@]}" FFFFFF 0
xrandr --delmonitor M3
wait_for_pixel "$shot" "${below_m2[@]}" 00FF00 0
expect_pixel "$shot" "${on_m2[@]}" FFFFFF
xdotool mousemove "${on_m2[@]}" click 1
expect_exit_zero "$ORVALO_PID" 3

# The primary monitor unplugged and plugged in again (a monitor that sleeps, a
# dock, a KVM switch): the show follows the primary, with the picture centred on
# it, and every other monitor stays covered. The picture is blue on black.
convert -size 100x80 xc:'#0000FF' "$E2E_TMP/blue.jpg"
PICTURES=("$E2E_TMP/blue.jpg")
write_listing
# Whether the screen shows the picture as the area $1 and nothing else blue.
picture_at() {
  screenshot "$shot"
  [ "$(area_of "$shot" 0000FF)" = "$1" ]
}
start_orvalo /S
wait_until 10 picture_at "100x80+590+472" || e2e_fail "picture not centred on M1 at the start: $(area_of "$shot" 0000FF)"
expect_pixel "$shot" "${on_m2[@]}" 000000
xrandr --delmonitor M1
# M2 is the only monitor and the primary: the show moves there, and what was M1
# is no monitor any more.
wait_until 10 picture_at "100x80+1742+344" ||
  e2e_fail "picture not centred on M2 once M1 went: $(area_of "$shot" 0000FF)"
wait_for_pixel "$shot" "${on_m1[@]}" 00FF00 0
xrandr --setmonitor '*M1' 1280/338x1024/270+0+0 none
wait_until 10 picture_at "100x80+590+472" ||
  e2e_fail "picture not centred on M1 once it came back: $(area_of "$shot" 0000FF)"
wait_for_pixel "$shot" "${on_m2[@]}" 000000 0
[ "$(area_of "$shot" 00FF00)" = "1024x256+1280+768" ] ||
  e2e_fail "uncovered area $(area_of "$shot" 00FF00) once M1 came back"
[ "$(xdotool search --onlyvisible --name '^Orvalo Screensaver$' | wc -l)" -eq 1 ] ||
  e2e_fail "not exactly one cover once M1 came back"
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
PICTURES=()
write_listing

# In a host's window the host covers its monitors itself.
xmessage -geometry 400x300+100+100 -name orvalohost orvalohost >/dev/null 2>&1 &
E2E_PIDS+=($!)
host=$(wait_for_window orvalohost) || e2e_fail "no host window"
XSCREENSAVER_WINDOW=$host start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window in the host's window"
wait_for_pixel "$shot" 300 250 FFFFFF 0
expect_pixel "$shot" "${on_m2[@]}" 00FF00
[ -z "$(xdotool search --onlyvisible --name '^Orvalo Screensaver$' 2>/dev/null)" ] || e2e_fail "a cover in a host's window"
kill -TERM "$ORVALO_PID"
expect_exit_zero "$ORVALO_PID" 3
echo ok
