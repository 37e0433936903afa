#!/usr/bin/env bash
# A pipe or a file cut short in place of the sound module next to the program
# turns sound off with one line in the log: the saver neither waits on the pipe
# (before any window exists) nor maps the cut file, the pictures go on, and a key
# ends the run with status 0.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

convert -size 64x48 xc:'#FF0000' BMP3:"$E2E_TMP/red.bmp"
sox -n -r 8000 -c 1 -b 16 "$E2E_TMP/tone.wav" synth 5 sine 440
PICTURES=("$E2E_TMP/red.bmp")
SOUNDS=("$E2E_TMP/tone.wav")
OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing
mkdir "$E2E_TMP/bin"
cp "$ORVALO" "$E2E_TMP/bin/orvalo"
module=$(dirname "$ORVALO")/orvalo-sound.so

for kind in pipe cut; do
  e2e_log "a $kind as the sound module"
  rm -f "$E2E_TMP/bin/orvalo-sound.so"
  if [ "$kind" = pipe ]; then
    mkfifo "$E2E_TMP/bin/orvalo-sound.so"
  else
    head -c $(($(stat -c %s "$module") * 6 / 10)) "$module" >"$E2E_TMP/bin/orvalo-sound.so"
  fi
  ORVALO="$E2E_TMP/bin/orvalo" start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  wait_until 10 grep -q "orvalo.sound: Sound off for the rest of the run: The sound player cannot be loaded: $E2E_TMP/bin/orvalo-sound.so" "$ORVALO_LOG" ||
    e2e_fail "no log line for the module"
  wait_for_pixel "$E2E_TMP/shot.png" 400 300 FF0000 0 5
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
  [ "$(grep -c '^orvalo\.' "$ORVALO_LOG")" = 1 ] || e2e_fail "not exactly one line logged"
done
echo "ok"
