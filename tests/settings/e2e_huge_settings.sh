#!/usr/bin/env bash
# A settings file of 1 GB (sparse, its text at the start) is not read: the saver
# starts at once, the start-up write is refused with the error box and one line in
# the log, the file is left alone, and a signal ends the run with status 0 at once.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

write_settings <<'INI'
[Options]
Sound=0
Status=0
INI
truncate -s 1G "$SETTINGS"
before=$(stat -c '%s %Y %b' "$SETTINGS")
start_orvalo /S
wait_for_window "Orvalo Screensaver" 10 >/dev/null || e2e_fail "no error box"
# Everything the run has read so far, its libraries and fonts included, is far
# less than the file: a run that read the file would have read all of it by the
# time the box shows.
read_bytes=$(awk '$1 == "rchar:" { print $2 }' "/proc/$ORVALO_PID/io")
e2e_log "the run read $read_bytes bytes before the signal"
[ -n "$read_bytes" ] && [ "$read_bytes" -lt $((64 * 1024 * 1024)) ] ||
  e2e_fail "the run read ${read_bytes:-?} bytes of a 1 GB file"
started=$(now_ms)
kill -TERM "$ORVALO_PID"
expect_exit_zero "$ORVALO_PID" 3
e2e_log "SIGTERM ended the run in $(($(now_ms) - started)) ms"
[ "$(stat -c '%s %Y %b' "$SETTINGS")" = "$before" ] || e2e_fail "the settings file changed"
[ "$(grep -c '^orvalo\.' "$ORVALO_LOG")" = 1 ] || e2e_fail "not exactly one line logged"
grep -q "orvalo.settings: Unable to write to $SETTINGS: it is too large" "$ORVALO_LOG" ||
  e2e_fail "the log does not say why"
echo "ok"
