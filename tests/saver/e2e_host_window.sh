# A screen-saver host names its own window in XSCREENSAVER_WINDOW: the slide show
# draws into it at its size, a second saver for the same window is refused while one
# for another window runs, an id that is no X window id is ignored, SIGTERM or
# the host window's destruction ends it at once with status 0, and no saver
# leaves its lock file behind.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

convert -size 100x80 xc:'#0000FF' "$E2E_TMP/blue.jpg"
PICTURES=("$E2E_TMP/blue.jpg")
write_listing

# Opens a window for the host with geometry $1 and name $2.
open_host_window() {
  xmessage -geometry "$1" -name "$2" "$2" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
}

open_host_window 400x300+100+150 hostone
open_host_window 300x200+600+400 hosttwo
first=$(wait_for_window hostone) || e2e_fail "no host window"
second=$(wait_for_window hosttwo) || e2e_fail "no second host window"

# Whether a screenshot shows the picture as the area $1.
picture_at() {
  screenshot "$E2E_TMP/shot.png"
  [ "$(area_of "$E2E_TMP/shot.png" 0000FF)" = "$1" ]
}
# How many windows the savers have.
saver_windows() {
  [ "$(xdotool search --name '^tessivar$' 2>/dev/null | wc -l)" -eq "$1" ]
}

XSCREENSAVER_WINDOW=$first start_orvalo /S
saver=$ORVALO_PID
# DefaultSize centres the picture in the host's 400 x 300 (inside its 1-pixel
# border at 100, 150), not on the screen; it comes with the first tick.
wait_until 10 picture_at "100x80+251+261" ||
  e2e_fail "picture at $(area_of "$E2E_TMP/shot.png" 0000FF)"
expect_pixel "$E2E_TMP/shot.png" 106 156 000000
[ "$(xdotool search --name '^tessivar$' | wc -l)" -eq 1 ] || e2e_fail "a window of its own"

# One saver per host window; the hexadecimal spelling names the same window.
XSCREENSAVER_WINDOW=$(printf '0x%x' "$first") start_orvalo /S
expect_exit_zero "$ORVALO_PID" 3
XSCREENSAVER_WINDOW=$second start_orvalo /S
other=$ORVALO_PID
# A refused saver ends before it makes a window.
wait_until 10 saver_windows 2 || e2e_fail "no window for the saver of another host window"
kill -0 "$other" || e2e_fail "the saver for another host window was refused"

# An id above 32 bits names no window, least of all the one it names cut to 32
# bits: the saver runs full screen on its own, the picture at the screen's centre.
XSCREENSAVER_WINDOW=$((first + (1 << 32))) start_orvalo /S
wide=$ORVALO_PID
wait_for_pixel "$E2E_TMP/wide.png" 512 384 0000FF 8 5
kill -TERM "$wide"
expect_exit_zero "$wide" 3

# A host window destroyed under the saver (a preview that closes, a host that
# dies) ends it with status 0 at once: the show has nowhere left to draw.
open_host_window 200x150+100+500 hostthree
host_pid=${E2E_PIDS[-1]}
third=$(wait_for_window hostthree) || e2e_fail "no third host window"
XSCREENSAVER_WINDOW=$third start_orvalo /S
doomed=$ORVALO_PID
wait_until 10 saver_windows 3 || e2e_fail "no window for the saver of the third host window"
start_ms=$(now_ms)
kill "$host_pid"
expect_exit_zero "$doomed" 3
e2e_log "the saver ended $(($(now_ms) - start_ms)) ms after its host window was destroyed"
kill -0 "$saver" || e2e_fail "the saver of another host window ended with it"

kill -TERM "$saver" "$other"
expect_exit_zero "$saver" 3
expect_exit_zero "$other" 3
# Each saver's single-instance lock file goes with it.
leftover=$(cd "$XDG_RUNTIME_DIR" && ls orvalo-saver*.lock 2>/dev/null || true)
[ -z "$leftover" ] || e2e_fail "lock files left behind: $leftover"
echo "ok"
