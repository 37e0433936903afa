#!/usr/bin/env bash
# The real saver plays its first sound audibly through SDL's disk driver, WAV,
# MIDI, MP3, FLAC, Ogg Vorbis and Opus alike, also from a listed folder, and the
# run still ends at once on a key or a mouse button; a file that cannot be played
# turns sound off with one line in the log, without stopping the show.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

# A 16-bit mono WAV of a square wave: $1 seconds at 8 kHz.
write_wav() {
  local path=$1 seconds=$2
  local frames=$((8000 * seconds)) data_bytes
  data_bytes=$((frames * 2))
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  {
    printf 'RIFF'
    le32 $((36 + data_bytes))
    printf 'WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00'
    le32 8000
    le32 16000
    printf '\x02\x00\x10\x00data'
    le32 "$data_bytes"
    # One period: 10 samples high, 10 low, at a quarter of full scale (no zero
    # byte, which a shell variable cannot hold).
    local period
    period=$(printf '\x20\x20%.0s' {1..10}; printf '\xe0\xe0%.0s' {1..10})
    local i
    for ((i = 0; i < frames / 20; i++)); do printf '%s' "$period"; done
  } >"$path"
}

# A MIDI file with one piano note of about a second.
write_midi() {
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x03\xe8MTrk\x00\x00\x00\x17'
  printf '\x00\xff\x51\x03\x0f\x42\x40\x00\xc0\x00\x00\x90\x3c\x64\x87\x68\x80\x3c\x40\x00\xff\x2f\x00'
}

write_settings() {
  local sound=$1
  {
    printf '[Options]\nSound=1\nTime=1\n[JpegConfig]\nName1=%s\n' "$E2E_TMP/p.bmp"
    local slot
    for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
    printf '[WavConfig]\nName1=%s\n' "$sound"
    for slot in $(seq 2 200); do printf 'Name%d=Null\n' "$slot"; done
  } >"$SETTINGS"
}

# Whether the 16-bit samples of file $1 hold anything but silence, and whether not.
audible() {
  [ -s "$1" ] && od -An -v -tx1 "$1" | tr -d ' \n' | grep '[1-9a-f]' >/dev/null
}
inaudible() {
  ! audible "$1"
}

convert -size 64x64 xc:navy "$E2E_TMP/p.bmp"
write_wav "$E2E_TMP/s.wav" 3
write_midi >"$E2E_TMP/s.mid"
printf 'not a MIDI file at all' >"$E2E_TMP/bad.mid"
for format in mp3 flac ogg; do
  sox -q -n -r 44100 -c 1 "$E2E_TMP/s.$format" synth 3 sine 440 vol 0.5
done
opusenc --quiet "$E2E_TMP/s.wav" "$E2E_TMP/s.opus"
for format in mp3 flac ogg opus; do
  head -c 64 "$E2E_TMP/s.$format" >"$E2E_TMP/bad.$format"
done
mkdir -p "$E2E_TMP/music/2024/.hidden" "$E2E_TMP/music/2025"
cp "$E2E_TMP/s.ogg" "$E2E_TMP/music/2025/b.ogg"
cp "$E2E_TMP/bad.mp3" "$E2E_TMP/music/2024/.hidden/a.mp3"
printf 'notes' >"$E2E_TMP/music/2024/a.txt"

export SDL_AUDIODRIVER=disk

# sound file, how the run ends, whether the output must be audible
for run in "s.wav key yes" "s.mid mouse yes" "bad.mid key no" "s.mp3 key yes" \
  "s.flac mouse yes" "s.ogg key yes" "s.opus key yes" "music/ key yes" "bad.mp3 key no" \
  "bad.flac mouse no" "bad.ogg key no" "bad.opus key no"; do
  read -r sound ending expect_audible <<<"$run"
  e2e_log "$sound, ended by $ending"
  export SDL_DISKAUDIOFILE="$E2E_TMP/out-${sound%/}.raw"
  write_settings "$E2E_TMP/$sound"
  start_orvalo /S
  wait_for_window tessivar 10 >/dev/null || e2e_fail "no saver window for $sound"
  if [ "$expect_audible" = yes ]; then
    wait_until 10 audible "$SDL_DISKAUDIOFILE" || e2e_fail "$sound was not heard"
  else
    # The garbage file turns sound off for the rest of the run, with its line in
    # the log; nothing was heard until then, and nothing is heard after.
    wait_until 20 grep -q 'Sound off' "$ORVALO_LOG" || e2e_fail "$sound did not turn sound off"
    inaudible "$SDL_DISKAUDIOFILE" || e2e_fail "$sound made a sound"
    [ "$(grep -c 'Sound off' "$ORVALO_LOG")" = 1 ] ||
      e2e_fail "$sound: not one log line for the sound that failed: $(cat "$ORVALO_LOG")"
  fi
  # The show goes on whatever the sound did: the window is still there.
  xdotool search --onlyvisible --name '^tessivar$' >/dev/null || e2e_fail "the show stopped"
  if [ "$ending" = key ]; then
    xdotool key space
  else
    xdotool mousemove 500 400 click 1
  fi
  expect_exit_zero "$ORVALO_PID" 5
done
echo "ok"
