# On a scaled display the slide show still counts screen pixels: a DefaultSize
# picture covers exactly its own size, centred on the screen.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

convert -size 100x80 xc:'#0000FF' "$E2E_TMP/blue.jpg"
PICTURES=("$E2E_TMP/blue.jpg")
write_listing
# Whether screenshot $1 shows the picture as the area $2.
picture_at() {
  screenshot "$1"
  [ "$(area_of "$1" 0000FF)" = "$2" ]
}
for factor in 1 2; do
  QT_SCALE_FACTOR=$factor start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  # The picture comes with the first tick.
  wait_until 10 picture_at "$E2E_TMP/shot-$factor.png" "100x80+462+344" ||
    e2e_fail "scale $factor: picture at $(area_of "$E2E_TMP/shot-$factor.png" 0000FF)"
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
done
echo "ok"
