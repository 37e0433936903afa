#!/usr/bin/env bash
# Builds the tests whose code runs on several threads (ctest label "threads": the
# sound player with SDL's audio thread, the picture loading) with ThreadSanitizer
# and runs them, then the real program's whole show under Xvfb
# (tests/saver/e2e_threads_show.sh); any report fails the run. Arguments go to
# ctest. What the sanitizer cannot see in the uninstrumented libraries is
# suppressed in tests/support/tsan.supp.
#
#   ORVALO_TSAN_BUILD_DIR  build folder (default: build-tsan beside the sources)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_TSAN_BUILD_DIR:-$here/build-tsan}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=-O1 -g1" \
  -DORVALO_WERROR=ON -DORVALO_BUILD_TESTS=ON -DORVALO_SANITIZE=thread >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target thread_tests orvalo orvalo-sound
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/support/tsan.supp}
cd "$build_dir"
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" \
  --label-regex threads "$@"
ORVALO=$build_dir/orvalo ORVALO_SOURCE_DIR=$here bash "$here/tests/saver/e2e_threads_show.sh"
