# The slide show under a real X server: a JPEG, a bitmap and a broken file each
# shown at the first tick, in full-screen and centred modes, on a plain and on a
# scaled display; a key ends every run with status 0.
#
# Each run lists all three files and puts a different one first, so every kind is
# seen at the first tick (1 s after start) rather than 15 and 30 s later; the
# order and the interval between ticks are covered by the window tests.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

pictures="$E2E_TMP/pictures"
mkdir -p "$pictures"
convert -size 64x48 xc:'#ff0000' -quality 95 "$pictures/red.jpg"
convert -size 100x50 xc:'#0000ff' BMP3:"$pictures/blue.bmp"
echo "this is not a picture" >"$pictures/broken.jpg"

# Writes the settings file: options $1 (lines), then the listed pictures.
settings_with() {
  local options=$1
  shift
  {
    printf '[Options]\nSound=0\nSeq=1\nTime=1\n%b' "$options"
    echo "[JpegConfig]"
    local n=1 path
    for path in "$@"; do
      echo "Name$n=$path"
      n=$((n + 1))
    done
    for ((; n <= 200; n++)); do echo "Name$n=Null"; done
    echo "[WavConfig]"
    for ((n = 1; n <= 200; n++)); do echo "Name$n=Null"; done
  } | write_settings
}

# Starts the saver, waits for its window, then runs the given check.
run_saver() {
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
}

end_with_key() {
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
}

shot="$E2E_TMP/shot.png"

e2e_log "StretchFull: the JPEG covers the whole screen"
settings_with 'Picdis=1\n' "$pictures/red.jpg" "$pictures/blue.bmp" "$pictures/broken.jpg"
run_saver
wait_for_pixel "$shot" 512 384 FF0000 6
for xy in "0 0" "1023 0" "0 767" "1023 767"; do
  # shellcheck disable=SC2086
  expect_pixel_near "$shot" $xy FF0000 6
done
[ "$(settings_value Options Status)" = 1 ] || e2e_fail "Status is not 1"
end_with_key

e2e_log "DefaultSize: the bitmap at its own size, centred on the set's first colour"
settings_with 'Picdis=2\nColor=3\n' "$pictures/blue.bmp" "$pictures/broken.jpg" "$pictures/red.jpg"
run_saver
wait_for_pixel "$shot" 512 384 0000FF 0
# 100 x 50 at (462, 359); the window is green (0, 128, 0) around it.
expect_pixel "$shot" 462 359 0000FF
expect_pixel "$shot" 561 408 0000FF
expect_pixel "$shot" 461 359 008000
expect_pixel "$shot" 562 408 008000
expect_pixel "$shot" 462 358 008000
expect_pixel "$shot" 462 409 008000
expect_pixel "$shot" 0 0 008000
end_with_key

e2e_log "StretchFull: a broken file shows the fallback picture, black on white"
settings_with 'Picdis=1\n' "$pictures/broken.jpg" "$pictures/red.jpg" "$pictures/blue.bmp"
run_saver
wait_for_pixel "$shot" 0 0 FFFFFF 0
expect_pixel "$shot" 1023 767 FFFFFF
[ "$(colours_in "$shot" 1024 768 0 0)" -eq 2 ] || e2e_fail "the fallback is not black on white"
[ "$(colours_in "$shot" 1024 200 0 100)" -eq 2 ] || e2e_fail "no letters where BAD stands"
end_with_key

e2e_log "DefaultSize on a display scaled by 2: one picture pixel per screen pixel"
settings_with 'Picdis=2\nColor=1\n' "$pictures/blue.bmp"
QT_SCALE_FACTOR=2 run_saver
wait_for_pixel "$shot" 512 384 0000FF 0
expect_pixel "$shot" 462 359 0000FF
expect_pixel "$shot" 561 408 0000FF
expect_pixel "$shot" 461 384 000000
expect_pixel "$shot" 562 384 000000
expect_pixel "$shot" 512 358 000000
expect_pixel "$shot" 512 409 000000
end_with_key
echo "ok"
