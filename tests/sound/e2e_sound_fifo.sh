#!/usr/bin/env bash
# A pipe where a sound font or a sound file should be never hangs the saver: a
# pipe named in SDL_SOUNDFONTS with a MIDI file listed is passed over for the
# installed font, with one line in the log, and a listed WAV file replaced by a pipe
# while the show runs turns sound off with one line in the log; the pictures go
# on, and a key or SIGTERM still ends the run with status 0. QT_LOGGING_RULES
# silences the lines.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

convert -size 64x48 xc:'#FF0000' BMP3:"$E2E_TMP/red.bmp"
sox -n -r 8000 -c 1 -b 16 "$E2E_TMP/short.wav" synth 0.2 sine 440
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x03\xe8MTrk\x00\x00\x00\x17' >"$E2E_TMP/s.mid"
printf '\x00\xff\x51\x03\x0f\x42\x40\x00\xc0\x00\x00\x90\x3c\x64\x87\x68\x80\x3c\x40\x00\xff\x2f\x00' \
  >>"$E2E_TMP/s.mid"
mkfifo "$E2E_TMP/font.sf2"
PICTURES=("$E2E_TMP/red.bmp")

# Waits up to $2 seconds for a line matching $1 in the saver's output.
wait_for_log() {
  local deadline=$(($(now_ms) + $2 * 1000))
  until grep -q -- "$1" "$ORVALO_LOG"; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "no log line matching: $1"
    sleep 0.05
  done
}

# Ends the running saver by $1 (key or TERM) and checks that it ends at once.
end_run() {
  # The show went on: the picture is on the screen.
  wait_for_pixel "$E2E_TMP/shot.png" 400 300 FF0000 0 5
  if [ "$1" = key ]; then
    xdotool key space
  else
    kill -TERM "$ORVALO_PID"
  fi
  expect_exit_zero "$ORVALO_PID" 3
}

SOUNDS=("$E2E_TMP/s.mid")
OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing
for ending in key TERM; do
  e2e_log "a pipe as the sound font, ended by $ending"
  SDL_SOUNDFONTS="$E2E_TMP/font.sf2" start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  wait_for_log "orvalo.sound: No sound font SDL_SOUNDFONTS names can be used (sound font $E2E_TMP/font.sf2 cannot be used: Not a regular file): MIDI plays with " 5
  end_run "$ending"
  [ "$(grep -c '^orvalo\.' "$ORVALO_LOG")" = 1 ] || e2e_fail "more than the one line logged"
done

e2e_log "the same, with the log silenced"
SDL_SOUNDFONTS="$E2E_TMP/font.sf2" QT_LOGGING_RULES='orvalo.*=false' start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
end_run key
! grep -q '^orvalo\.' "$ORVALO_LOG" || e2e_fail "QT_LOGGING_RULES did not silence the log"

for ending in key TERM; do
  e2e_log "a WAV file replaced by a pipe during the run, ended by $ending"
  rm -f "$E2E_TMP/s.wav"
  cp "$E2E_TMP/short.wav" "$E2E_TMP/s.wav"
  SOUNDS=("$E2E_TMP/s.wav")
  OPTIONS=$'Sound=1\nPicdis=1\nTime=1' write_listing
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  # The first sound has started; the next start of the same file, at the first
  # tick after it ends, finds the pipe (at the second tick if this comes late).
  rm -f "$E2E_TMP/pipe"
  mkfifo "$E2E_TMP/pipe"
  mv -f "$E2E_TMP/pipe" "$E2E_TMP/s.wav"
  wait_for_log "orvalo.sound: Sound off for the rest of the run: The sound file $E2E_TMP/s.wav is not a regular file" 20
  end_run "$ending"
done
echo "ok"
