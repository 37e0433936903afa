#!/usr/bin/env bash
# A disk that takes seconds to sync holds the start-up's settings write, on the GUI
# thread, before any event loop runs; a signal then still ends the run with status
# 0, leaving the old or the new settings file. The slow disk is an fsync() loaded
# before the C library's that waits an hour first, so a run that waited for the
# sync to finish would never end; nor may the last resort (the watchdog that ends
# a run still going 1.5 s after the signal) be what ends it. For the new file that
# the first start creates, then for a file rewritten in place in a folder that
# takes no new files.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

# Starts the saver on the slow disk and signals it once it waits in a sync; checks
# that the run itself ends, with status 0, long before the sync would be over.
signal_in_sync() {
  rm -f "$E2E_TMP/syncing"
  ORVALO_TEST_SYNC_DELAY_MS=3600000 ORVALO_TEST_SYNC_MARK="$E2E_TMP/syncing" \
    LD_PRELOAD="$ORVALO_BUILD_DIR/slow-disk.so" start_orvalo /S
  wait_until 10 test -e "$E2E_TMP/syncing" || e2e_fail "the saver never synced"
  local started
  started=$(now_ms)
  kill -TERM "$ORVALO_PID"
  expect_exit_zero "$ORVALO_PID" 20
  e2e_log "SIGTERM in a sync ended the run in $(($(now_ms) - started)) ms"
  ! ended_by_last_resort || e2e_fail "the last resort ended the run waiting in the sync"
}

e2e_log "the first start, creating the settings file"
signal_in_sync
# The new file was still being synced: the folder holds no settings file, or the
# whole new one.
if [ -f "$SETTINGS" ]; then
  [ "$(settings_value WavConfig Name200)" = Null ] || e2e_fail "a partial settings file"
fi

e2e_log "a file rewritten in place"
OPTIONS=$'Sound=0\nStatus=0\nSeq=1' write_listing
expected=$(sed 's/^Status=0$/Status=1/' "$SETTINGS")
before=$(cat "$SETTINGS")
chmod 555 "$XDG_CONFIG_HOME"
signal_in_sync
chmod 755 "$XDG_CONFIG_HOME"
got=$(cat "$SETTINGS")
[ "$got" = "$before" ] || [ "$got" = "$expected" ] || e2e_fail "the settings file is neither old nor new"
echo "ok"
