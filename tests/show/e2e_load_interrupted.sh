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

# The CPU time of process $1 so far, in clock ticks (user and system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)
# Whether process $1 has file $2 open: the loader holds the picture file open
# while it decodes.
has_open() { find "/proc/$1/fd" -lname "$2" 2>/dev/null | grep . >/dev/null; }

for ending in key TERM; do
  start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  # Once the load has the file open, a fifth of a second of CPU means the decoder
  # is busy with the picture, with most of the load still ahead.
  deadline=$(($(now_ms) + 15000))
  until has_open "$ORVALO_PID" "$E2E_TMP/huge.jpg"; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "the picture never started to load"
    sleep 0.02
  done
  opened=$(cpu_ticks "$ORVALO_PID")
  until [ "$(cpu_ticks "$ORVALO_PID")" -ge $((opened + hz / 5)) ]; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "the decoder never got busy"
    has_open "$ORVALO_PID" "$E2E_TMP/huge.jpg" || e2e_fail "the load ended before the key"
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
done
echo "ok"
