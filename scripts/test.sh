#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite;
# arguments go to ctest. Build and test jobs: $CMAKE_BUILD_PARALLEL_LEVEL and
# $CTEST_PARALLEL_LEVEL (default: one per processor).
#
# With CI=true it checks more, each in its own build folder beside build/: the
# formatting of every C++ file, a clang build (build-clang) with its unit tests,
# the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan), and the sound and picture-loading tests under ThreadSanitizer
# (build-tsan, see scripts/tsan.sh); then it fuzzes the picture readers for a
# while, and builds and runs the unit tests on a fresh Debian 13 root
# (scripts/distro-check.sh trixie unit, as root or through sudo). Without it,
# only the fuzzers' seeds are replayed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_BUILD_DIR:-$here/build}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

"$here/scripts/setup.sh" test
if [ "${CI:-}" = true ]; then
  echo "== formatting"
  git -C "$here" ls-files -z '*.cpp' '*.h' | (cd "$here" && xargs -0 clang-format --dry-run -Werror)
fi
(cd "$build_dir" && ctest --output-on-failure --parallel "$test_jobs" "$@")

if [ "${CI:-}" = true ]; then
  # Unoptimised and without debug information: this build is here for clang's
  # warnings and its own view of the code, so it is kept cheap.
  echo "== clang"
  ORVALO_BUILD_DIR=$here/build-clang "$here/scripts/setup.sh" test \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=
  (cd "$here/build-clang" && ctest --output-on-failure --parallel "$test_jobs" --label-exclude e2e)

  # Any finding ends the test program with an error, leaks included.
  echo "== address and undefined-behaviour sanitizers"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ORVALO_BUILD_DIR=$here/build-asan "$here/scripts/setup.sh" test \
    -DORVALO_SANITIZE=address -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g1"
  (cd "$here/build-asan" && ctest --output-on-failure --parallel "$test_jobs" --label-exclude e2e)

  echo "== thread sanitizer"
  "$here/scripts/tsan.sh"

  echo "== fuzzing"
  "$here/scripts/fuzz.sh"

  # The other Debian release, on a fresh root: a change that builds here but not
  # with Debian 13's compilers and libraries fails CI.
  echo "== Debian 13: build and unit tests"
  "$here/scripts/distro-check.sh" trixie unit
else
  ORVALO_FUZZ_SECONDS=0 "$here/scripts/fuzz.sh"
fi
