# orvalo-idle's command line, run as users run it: bad input gives the usage
# text and status 2; --autostart on writes a valid autostart entry that runs
# this program (with the idle time given), --autostart off removes it.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

idle_setup
run() {
  env -i HOME="$home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$runtime" \
    "$ORVALO_IDLE" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err"
}
for bad in "--idle 0" "--idle 86401" "--idle 2.5" "--idle -3" "--idle" "--idle x" "--fast" \
  "/S" "--autostart maybe"; do
  status=0
  # shellcheck disable=SC2086  # each case is its arguments
  run $bad || status=$?
  [ $status = 2 ] || e2e_fail "orvalo-idle $bad ended with status $status, not 2"
  grep '^Usage: orvalo-idle' "$E2E_TMP/err" >/dev/null || e2e_fail "orvalo-idle $bad shows no usage"
done
run --help || e2e_fail "orvalo-idle --help ended with status $?"
grep '^Usage: orvalo-idle' "$E2E_TMP/out" >/dev/null || e2e_fail "--help shows no usage"

entry=$home/config/autostart/orvalo-idle.desktop
run --autostart on || e2e_fail "--autostart on failed: $(cat "$E2E_TMP/err")"
[ -f "$entry" ] || e2e_fail "--autostart on wrote no $entry"
grep -x "Exec=$ORVALO_IDLE" "$entry" >/dev/null || e2e_fail "the entry runs $(grep ^Exec= "$entry")"
desktop-file-validate "$entry" || e2e_fail "the autostart entry is not valid"
run --idle 600 --autostart on || e2e_fail "--autostart on failed again"
grep -x "Exec=$ORVALO_IDLE --idle 600" "$entry" >/dev/null ||
  e2e_fail "the entry runs $(grep ^Exec= "$entry"), not with --idle 600"
run --autostart off || e2e_fail "--autostart off failed: $(cat "$E2E_TMP/err")"
[ ! -e "$entry" ] || e2e_fail "--autostart off left $entry"
run --autostart off || e2e_fail "--autostart off fails where there is no entry"
