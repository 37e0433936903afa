# The whole show on its threads, for the ThreadSanitizer build (scripts/tsan.sh
# runs it with ORVALO naming that build's program): a listed folder scanned on its
# thread, pictures decoded on the loader's, a sound on SDL's audio thread that
# ends and is told to the GUI thread, the font configuration filled beside the
# start-up. The run must show a picture, be heard, end on a key with status 0 and
# leave no sanitizer report. With an ordinary build it checks the same run.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/saver/own_display.sh"
own_display 800x600
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$ORVALO_SOURCE_DIR/tests/support/tsan.supp}
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$E2E_TMP/out.raw

mkdir -p "$E2E_TMP/pictures/a" "$E2E_TMP/pictures/b"
for i in 1 2 3; do
  convert -size 320x240 xc:'#FF0000' "$E2E_TMP/pictures/a/p$i.jpg"
  convert -size 320x240 xc:'#FF0000' "$E2E_TMP/pictures/b/q$i.png"
done
# Short, so that its end reaches the GUI thread during the run.
sox -q -n -r 22050 -c 1 "$E2E_TMP/s.wav" synth 0.5 sine 440
{
  printf '[Options]\nSound=1\nSeq=1\nPicdis=1\nTime=1\n[JpegConfig]\nName1=%s/pictures/\n' "$E2E_TMP"
  for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
  printf '[WavConfig]\nName1=%s/s.wav\n' "$E2E_TMP"
  for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
} >"$SETTINGS"

audible() {
  [ -s "$SDL_DISKAUDIOFILE" ] && od -An -v -tx1 "$SDL_DISKAUDIOFILE" | tr -d ' \n' | grep -q '[1-9a-f]'
}

start_orvalo /S
# The sanitizer's build is slow to start: the deadlines allow for it.
wait_for_window tessivar 60 >/dev/null || e2e_fail "no saver window"
wait_until 60 audible || e2e_fail "the sound was not heard"
wait_for_pixel "$E2E_TMP/shot.png" 400 300 FF0000 24 60
# The sound has ended by now (0.5 s), its end told to the GUI thread.
sleep 1
xdotool key space
wait_exit "$ORVALO_PID" 60 || e2e_fail "the run did not end on the key"
! grep -q "ThreadSanitizer" "$ORVALO_LOG" || e2e_fail "a sanitizer report"
[ "$E2E_STATUS" = 0 ] || e2e_fail "status $E2E_STATUS"
echo "ok"
