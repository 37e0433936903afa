#!/usr/bin/env bash
# Ends what a test run left behind: every process whose environment holds the
# entry $1 (such as ORVALO_TEST_RUN=1234.5678, the mark that scripts/test.sh hands
# to ctest and every test inherits) is listed and killed, after up to $2 seconds
# (default 5) for it to end by itself. Exits 1 when there was any. Only processes
# carrying this exact entry are touched: other runs on the machine carry their own.
#
#   scripts/leftover-processes.sh ENTRY [GRACE_SECONDS]
set -euo pipefail
entry=${1:?the environment entry that marks the run}
grace_s=${2:-5}

# The live processes carrying the entry. The look-up's own commands do not carry
# it (this script is not started with it); one that did is gone by the check.
marked() {
  local pid
  for pid in $(grep -lzFx -- "$entry" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [ "$pid" != $$ ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  done
  return 0
}

left=$(marked)
waited=0
while [ -n "$left" ] && [ "$waited" -lt $((grace_s * 10)) ]; do
  sleep 0.1
  waited=$((waited + 1))
  left=$(marked)
done
[ -n "$left" ] || exit 0
echo "The run left these processes behind (now killed):" >&2
# shellcheck disable=SC2086  # one pid a word
ps -o pid=,user=,etime=,args= -p "$(echo $left | tr ' ' ,)" >&2 || true
# shellcheck disable=SC2086
kill -KILL $left 2>/dev/null || true
exit 1
