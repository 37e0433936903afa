#!/usr/bin/env bash
# Runs the whole test suite RUNS times (default 10) on a machine kept busy, as a
# shared CI machine may be: stress-ng keeps one CPU-bound worker per processor
# running beside every run. It builds first (scripts/setup.sh test), then prints
# one line per run (passed or the tests that failed, and the time) and a total;
# the exit status is non-zero when any run failed. Each run's ctest output is
# kept in $ORVALO_BUILD_DIR (default build/) as loaded-run-N.log.
#
#   scripts/loaded-runs.sh [RUNS] [ctest arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_BUILD_DIR:-$here/build}
runs=${1:-10}
shift || true
workers=${ORVALO_LOAD_WORKERS:-$(nproc)}

"$here/scripts/setup.sh" test >/dev/null

stress-ng --cpu "$workers" --cpu-method all --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT

failed_runs=0
for run in $(seq 1 "$runs"); do
  log="$build_dir/loaded-run-$run.log"
  started=$SECONDS
  status=0
  # As in scripts/test.sh, a run that leaves a process behind fails.
  mark="ORVALO_TEST_RUN=$$.$run.$(date +%s%N)"
  (cd "$build_dir" && env "$mark" ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@") \
    >"$log" 2>&1 || status=$?
  "$here/scripts/leftover-processes.sh" "$mark" >>"$log" 2>&1 || status=1
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  if [ "$status" -eq 0 ]; then
    result="passed ($(grep -o '[0-9]* tests passed, 0 tests failed out of [0-9]*' "$log" |
      awk '{print $NF}') tests)"
  else
    failed_runs=$((failed_runs + 1))
    result="FAILED: $(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" | paste -sd' ' -)"
    ! grep -q '^The run left these processes behind' "$log" || result+=" (processes left behind)"
  fi
  printf 'run %2d: %s, %d s, load average %s\n' "$run" "$result" $((SECONDS - started)) "$load"
done
echo "$((runs - failed_runs)) of $runs runs passed beside $workers stress-ng workers"
[ "$failed_runs" -eq 0 ]
