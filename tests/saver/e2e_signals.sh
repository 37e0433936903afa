# SIGTERM, SIGINT and SIGHUP end a slide show as a key press does: at once, with
# status 0, also while a sound plays.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

convert -size 64x48 xc:'#FF0000' BMP3:"$E2E_TMP/red.bmp"
sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/tone.wav" synth 20 sine 440 vol 0.5
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
PICTURES=("$E2E_TMP/red.bmp")
SOUNDS=("$E2E_TMP/tone.wav")
OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing

for signal in TERM INT HUP; do
  rm -f "$SDL_DISKAUDIOFILE"
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  wait_until 10 test -s "$SDL_DISKAUDIOFILE" || e2e_fail "no sound playing before SIG$signal"
  started=$(date +%s%N)
  kill -"$signal" "$ORVALO_PID"
  # The figure is logged; the limit here only allows for a loaded test machine.
  expect_exit_zero "$ORVALO_PID" 3
  e2e_log "SIG$signal ended the run in $((($(date +%s%N) - started) / 1000000)) ms"
done
echo "ok"
