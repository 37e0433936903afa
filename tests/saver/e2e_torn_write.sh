#!/usr/bin/env bash
# A settings file rewritten in place (its folder takes no new files) and killed at
# the worst moment, after the new text is written and before the file is cut to
# its length, still reads as the old or the new settings. The moment is widened to
# 3 s by an ftruncate() that waits first; the new text is shorter than the old, so
# the old file's tail would follow it.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 800x600 "$@"

# The file's lines less blank ones and blanks at line ends: what a reader sees.
as_read() {
  sed -e 's/[ \t]*$//' -e '/^$/d' "$1"
}

OPTIONS=$'Sound=0\nStatus=0000000000\nSeq=1' write_listing
as_read "$SETTINGS" >"$E2E_TMP/old"
sed 's/^Status=0000000000$/Status=1/' "$E2E_TMP/old" >"$E2E_TMP/new"
chmod 555 "$XDG_CONFIG_HOME"
ORVALO_TEST_TRUNCATE_DELAY_MS=3000 ORVALO_TEST_TRUNCATE_MARK="$E2E_TMP/cutting" \
  LD_PRELOAD="$ORVALO_BUILD_DIR/slow-disk.so" start_orvalo /S
wait_until 10 test -e "$E2E_TMP/cutting" || e2e_fail "the saver never cut the file"
kill -KILL "$ORVALO_PID"
wait "$ORVALO_PID" || true
chmod 755 "$XDG_CONFIG_HOME"
as_read "$SETTINGS" >"$E2E_TMP/got"
if ! cmp -s "$E2E_TMP/got" "$E2E_TMP/new" && ! cmp -s "$E2E_TMP/got" "$E2E_TMP/old"; then
  diff "$E2E_TMP/new" "$E2E_TMP/got" >&2 || true
  e2e_fail "the settings file reads as neither the old nor the new settings"
fi
# The next start finds it whole and finishes the write.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
as_read "$SETTINGS" | cmp -s - "$E2E_TMP/new" || e2e_fail "the next start did not write Status"
echo "ok"
