#!/usr/bin/env bash
# With $XDG_RUNTIME_DIR refused (another user's folder, open to all), the saver
# keeps its lock beside the settings file and gives Qt a private folder of its
# own for run-time files: nothing is made in the temporary folder, where Qt would
# otherwise make one. The temporary folder here is $TMPDIR, which Qt takes for /tmp.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

mkdir -p "$E2E_TMP/shared" "$E2E_TMP/tmp"
chmod 777 "$E2E_TMP/shared"
chown nobody "$E2E_TMP/shared" 2>/dev/null || true

# Runs the saver and ends it with a key, checking that the temporary folder stays
# empty while it runs.
run_saver() {
  XDG_RUNTIME_DIR="$E2E_TMP/shared" TMPDIR="$E2E_TMP/tmp" start_orvalo /S
  wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
  [ -e "$XDG_CONFIG_HOME/orvalo-saver.lock" ] || e2e_fail "no lock beside the settings file"
  # A second show, given the same refused folder, finds the first one's lock and
  # ends at once, whatever folder the first gave Qt.
  local first=$ORVALO_PID
  XDG_RUNTIME_DIR="$E2E_TMP/shared" TMPDIR="$E2E_TMP/tmp" start_orvalo /S
  expect_exit_zero "$ORVALO_PID" 3
  kill -0 "$first" 2>/dev/null || e2e_fail "the first show ended"
  ORVALO_PID=$first
  xdotool key space
  expect_exit_zero "$ORVALO_PID" 3
  [ -z "$(ls -A "$E2E_TMP/tmp")" ] || e2e_fail "made in the temporary folder: $(ls -A "$E2E_TMP/tmp")"
  [ -z "$(ls -A "$E2E_TMP/shared")" ] || e2e_fail "made in the refused folder"
}

e2e_log "a settings folder open to others: Qt gets a private folder in it"
chmod 755 "$XDG_CONFIG_HOME"
run_saver
[ "$(stat -c %a "$XDG_CONFIG_HOME/orvalo-runtime")" = 700 ] || e2e_fail "no private folder"
! grep -q QStandardPaths "$ORVALO_LOG" || e2e_fail "Qt refused its folder: $(cat "$ORVALO_LOG")"

e2e_log "a private settings folder: Qt gets it"
rm -rf "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_CONFIG_HOME"
run_saver
[ ! -e "$XDG_CONFIG_HOME/orvalo-runtime" ] || e2e_fail "a private folder made all the same"
echo "ok"
