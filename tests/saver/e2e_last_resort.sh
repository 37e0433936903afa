# The last resort: with the GUI thread stuck in the kernel, where no event loop
# runs, SIGTERM, SIGINT and SIGHUP still end the process with status 0, through
# the watchdog that ends a run 1.5 s after the signal.
# This script holds the settings file's write lock, so the saver's start-up write
# waits in flock() until it lets go.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

write_settings <<'INI'
[Options]
Sound=0
INI

for signal in TERM INT HUP; do
  exec 9>"$SETTINGS.lock"
  flock 9
  start_orvalo /S 9>&-
  deadline=$(($(now_ms) + 10000))
  until grep -q lock "/proc/$ORVALO_PID/wchan" 2>/dev/null; do
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "the saver never waited for the lock"
    sleep 0.05
  done
  started=$(now_ms)
  kill -"$signal" "$ORVALO_PID"
  expect_exit_zero "$ORVALO_PID" 10
  e2e_log "SIG$signal ended the stuck run in $(($(now_ms) - started)) ms"
  ended_by_last_resort || e2e_fail "the last resort left no line in the log"
  exec 9>&-
done
echo "ok"
