#!/usr/bin/env bash
# Fails when a C++ file includes a header by a path that climbs out of its own
# folder ("../"). Headers are named by their path from the source root
# ("usave1/SaverState.h"), and a target sees only the folders of the layers it
# links (see the top CMakeLists.txt), so the build rejects an include of a layer
# the target does not link; a relative path would reach any folder and bypass
# that check.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if git -C "$here" grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\.(/|[">])' \
  -- '*.cpp' '*.h'; then
  echo "Include headers by their path from the source root, not by a path through \"..\"." >&2
  exit 1
fi
