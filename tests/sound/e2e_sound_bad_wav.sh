#!/usr/bin/env bash
# A WAV file whose header would crash the sound library (0 channels) turns sound
# off with one line in the log, whether it is the first sound of the run or comes
# in the middle of it; the pictures go on and a key ends the run with status 0.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

convert -size 64x48 xc:'#FF0000' BMP3:"$E2E_TMP/red.bmp"
sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/ok.wav" synth 3 sine 440
cp "$E2E_TMP/ok.wav" "$E2E_TMP/mute.wav"
printf '\0\0' | dd of="$E2E_TMP/mute.wav" bs=1 seek=22 conv=notrunc status=none
sox -n -r 8000 -c 1 -b 16 "$E2E_TMP/short.wav" synth 0.2 sine 440
PICTURES=("$E2E_TMP/red.bmp")

# Waits up to $2 seconds for a line matching $1 in the saver's output.
wait_for_log() {
  wait_until "$2" grep -q -- "$1" "$ORVALO_LOG" || e2e_fail "no log line matching: $1"
}

expect_show_goes_on() {
  wait_for_log "orvalo.sound: Sound off for the rest of the run: The sound file $1 cannot be played: its format has no channels" 20
  kill -0 "$ORVALO_PID" || e2e_fail "the saver ended"
  wait_for_pixel "$E2E_TMP/shot.png" 400 300 FF0000 0 5
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
  [ "$(grep -c '^orvalo\.' "$ORVALO_LOG")" = 1 ] || e2e_fail "not exactly one line logged"
}

e2e_log "the first sound of the run"
SOUNDS=("$E2E_TMP/mute.wav")
OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
expect_show_goes_on "$E2E_TMP/mute.wav"

e2e_log "a sound that turns bad during the run"
cp "$E2E_TMP/short.wav" "$E2E_TMP/s.wav"
SOUNDS=("$E2E_TMP/s.wav")
OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
# The first sound has started; the next start of the same file, at the first tick
# after it ends, finds the bad header.
cp "$E2E_TMP/mute.wav" "$E2E_TMP/next.wav"
mv -f "$E2E_TMP/next.wav" "$E2E_TMP/s.wav"
expect_show_goes_on "$E2E_TMP/s.wav"
echo "ok"
