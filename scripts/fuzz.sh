#!/usr/bin/env bash
# Builds the fuzz targets (the picture readers, the settings file, the WAV header
# check with SDL_mixer's loader) with clang, replays their seeds, and fuzzes each
# target for a while. Fails on any crash, leak, sanitizer report or timeout; the
# input that caused it is kept in the build folder's fuzz-artifacts/.
#
#   ORVALO_FUZZ_SECONDS    seconds of fuzzing per target (default 60; 0: replay only)
#   ORVALO_FUZZ_BUILD_DIR  build folder (default: build-fuzz beside the sources)
#   CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: one per processor)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${ORVALO_FUZZ_SECONDS:-60}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORVALO_WERROR=ON -DORVALO_BUILD_TESTS=ON -DORVALO_FUZZ=ON \
  >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target fuzz_bmp fuzz_jpeg fuzz_ini fuzz_exif fuzz_wave \
  fuzz_png fuzz_gif fuzz_webp fuzz_heif fuzz_drawn fuzz_make_seeds

# Leaks of the system's libraries that no target can avoid are listed there.
export LSAN_OPTIONS=suppressions=$here/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}

seeds=$build_dir/fuzz-seeds
rm -rf "$seeds"
"$build_dir/fuzz/fuzz_make_seeds" "$seeds"
mkdir -p "$build_dir/fuzz-artifacts"

# Runs one fuzzer invocation with its log in $log; on failure shows the log's end.
run() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAILED: $*" >&2
    exit 1
  fi
}

targets=(bmp jpeg ini exif wave png gif webp heif drawn)
for target in "${targets[@]}"; do
  fuzzer=$build_dir/fuzz/fuzz_$target
  log=$build_dir/fuzz-artifacts/$target.log
  echo "== fuzz_$target: replaying $(find "$seeds/$target" -type f | wc -l) seeds"
  run "$log" "$fuzzer" -runs=0 -artifact_prefix="$build_dir/fuzz-artifacts/$target-" "$seeds/$target"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | tail -n 1 || true
done
[ "$seconds" -gt 0 ] || exit 0

# The targets fuzz side by side, one process each, so the run takes $seconds in
# all. The corpus grows across runs; the seeds are read alongside it.
echo "== fuzzing ${targets[*]} for $seconds s"
pids=()
for target in "${targets[@]}"; do
  corpus=$build_dir/fuzz-corpus/$target
  mkdir -p "$corpus"
  run "$build_dir/fuzz-artifacts/$target.log" "$build_dir/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-artifacts/$target-" \
    "$corpus" "$seeds/$target" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
for target in "${targets[@]}"; do
  echo "== fuzz_$target"
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::new_units_added)' \
    "$build_dir/fuzz-artifacts/$target.log" || true
done
exit $failed
