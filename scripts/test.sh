#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite;
# arguments go to ctest. Build and test jobs: $CMAKE_BUILD_PARALLEL_LEVEL and
# $CTEST_PARALLEL_LEVEL (default: one per processor).
#
# With CI=true it checks more, each in its own build folder beside build/: the
# formatting of every C++ file, that no include climbs out of its folder
# ("../", scripts/check-layers.sh), a clang build (build-clang) with its unit
# tests, clang-tidy over the program's own code, the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and the sound
# and picture-loading tests under ThreadSanitizer (build-tsan, see
# scripts/tsan.sh); then it fuzzes the picture readers for a while, and builds and runs the unit
# tests on a fresh Debian 13 root (scripts/distro-check.sh trixie unit, as root
# or through sudo). Without it, only the fuzzers' seeds are replayed.
#
# A test stage fails too when the tests leave a process running
# (scripts/leftover-processes.sh lists and kills what is left).
#
# Every stage runs, even after one has failed, so that one run shows all that
# is wrong; a summary line per stage ends the output, and the exit status is
# non-zero when any stage failed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_BUILD_DIR:-$here/build}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
ctest_args=("$@")

summary=()
failed=0

print_summary() {
  echo "== summary"
  printf '%s\n' "${summary[@]}"
}

# An interrupted run ends at once; the summary tells what had run until then.
trap 'echo "interrupted" >&2; print_summary; exit 130' INT TERM

# stage NAME COMMAND...: runs COMMAND (a program or a function below) as one
# stage, in a subshell that stops at its first failing step; whatever its
# outcome, the stages after it run as well.
stage() {
  local name=$1 started=$SECONDS status result
  shift
  echo "== $name"
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    result=passed
  else
    result="failed (exit $status)"
    failed=1
  fi
  summary+=("$(printf '%-12s %-18s %6d s' "$name" "$result" $((SECONDS - started)))")
}

in_dir() {
  cd "$1"
  shift
  "$@"
}

check_format() {
  git -C "$here" ls-files -z '*.cpp' '*.h' | (cd "$here" && xargs -0 clang-format --dry-run -Werror)
}

# clang-tidy with the repository's .clang-tidy over the program's own sources,
# each with its flags from the g++ build's compile_commands.json; the tests,
# benchmarks and fuzzers are left out. Any finding fails the stage. g++'s own
# warning options that clang does not know are passed over.
clang_tidy() {
  git -C "$here" ls-files -z -- '*.cpp' |
    grep -zE '^(entry|settings|usave1|usave2|Usave5|Udownld|platform|idle)/' |
    (cd "$here" && xargs -0 -n 2 -P "$build_jobs" clang-tidy -p "$build_dir" --quiet \
      --extra-arg=-Wno-unknown-warning-option --warnings-as-errors='*')
}

# Every process of a test run carries this run's own mark in its environment:
# after ctest, whatever still carries it is listed and killed, and fails the
# stage. Other runs on the same machine carry marks of their own.
run_mark="ORVALO_TEST_RUN=$$.$(date +%s%N)"
run_ctest() {
  local status=0
  env "$run_mark" ctest "$@" || status=$?
  "$here/scripts/leftover-processes.sh" "$run_mark" || status=1
  return "$status"
}

stage build "$here/scripts/setup.sh" test
if [ "${CI:-}" = true ]; then
  stage format check_format
  stage layers "$here/scripts/check-layers.sh"
fi
stage tests in_dir "$build_dir" run_ctest --output-on-failure --no-tests=error \
  --parallel "$test_jobs" "${ctest_args[@]}"

if [ "${CI:-}" = true ]; then
  # Unoptimised and without debug information: this build is here for clang's
  # warnings and its own view of the code, so it is kept cheap.
  stage clang env ORVALO_BUILD_DIR="$here/build-clang" "$here/scripts/setup.sh" test \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=
  stage clang-tests in_dir "$here/build-clang" run_ctest --output-on-failure --no-tests=error \
    --parallel "$test_jobs" --label-exclude e2e
  stage clang-tidy clang_tidy

  # Any finding ends the test program with an error, leaks included.
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  stage asan env ORVALO_BUILD_DIR="$here/build-asan" "$here/scripts/setup.sh" test \
    -DORVALO_SANITIZE=address -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g1"
  stage asan-tests in_dir "$here/build-asan" run_ctest --output-on-failure --no-tests=error \
    --parallel "$test_jobs" --label-exclude e2e

  stage tsan "$here/scripts/tsan.sh"
  stage fuzz "$here/scripts/fuzz.sh"
  # The other Debian release, on a fresh root: a change that builds here but not
  # with Debian 13's compilers and libraries fails CI.
  stage debian13 "$here/scripts/distro-check.sh" trixie unit
else
  stage fuzz-seeds env ORVALO_FUZZ_SECONDS=0 "$here/scripts/fuzz.sh"
fi

print_summary
exit "$failed"
