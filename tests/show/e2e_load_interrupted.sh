# A key press or SIGTERM while a 100-megapixel JPEG picture loads ends the run at
# once, with status 0: the load is abandoned, never waited for.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

# 10000 x 10000 pixels of fine text-like detail: about two seconds to decode here.
{
  printf 'P6\n10000 10000\n255\n'
  yes 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+-=' |
    head -c 300000000 || true # yes ends on the closed pipe
} | cjpeg -quality 90 >"$E2E_TMP/huge.jpg"
PICTURES=("$E2E_TMP/huge.jpg")
OPTIONS=$'Sound=0\nSeq=1\nPicdis=1\nTime=1' write_listing

resident_mb() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }

for ending in key TERM; do
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  # The decoded picture takes 300 MB; a third of it written means the decoder is busy
  # with the rows, with most of the load still ahead.
  deadline=$(($(now_ms) + 15000))
  until [ "$(resident_mb "$ORVALO_PID")" -ge 150 ]; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "the picture never started to load"
    sleep 0.02
  done
  started=$(now_ms)
  if [ "$ending" = key ]; then
    xdotool key space
  else
    kill -TERM "$ORVALO_PID"
  fi
  expect_exit_zero "$ORVALO_PID" 5
  took=$(($(now_ms) - started))
  e2e_log "$ending during the load ended the run in $took ms"
  [ "$took" -le 200 ] || e2e_fail "$ending during the load took $took ms to end the run"
done
echo "ok"
