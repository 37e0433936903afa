#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${ORVALO_BUILD_DIR:-$here/build}
"$here/scripts/setup.sh" test
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "$@"
# The fuzz targets: fuzzed for a while on CI, otherwise only their seeds
# replayed.
if [ "${CI:-}" = true ]; then
  "$here/scripts/fuzz.sh"
else
  ORVALO_FUZZ_SECONDS=0 "$here/scripts/fuzz.sh"
fi
