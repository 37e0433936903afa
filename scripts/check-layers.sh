#!/usr/bin/env bash
# Fails when a C++ file includes a header by a path that climbs out of its own
# folder ("../"). Headers are named by their path from the source root
# ("usave1/SaverState.h"), and a target sees only the folders of the layers it
# links (see the top CMakeLists.txt), so the build rejects an include of a layer
# the target does not link; a relative path would reach any folder and bypass
# that check.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# It checks the files git tracks, so it needs the repository: in a copy without
# one (a `git archive`, as scripts/distro-check.sh makes; scripts/test.sh runs
# this only with CI=true, which that copy does not get) it stops with status 2
# rather than pass having checked nothing, as it does when git refuses the
# repository (safe.directory).
status=0
git -C "$here" grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\.(/|[">])' \
  -- '*.cpp' '*.h' || status=$?
case $status in
  0)
    echo "Include headers by their path from the source root, not by a path through \"..\"." >&2
    exit 1
    ;;
  1) ;;
  *)
    echo "$0: git grep failed with status $status: the includes were not checked." >&2
    exit 2
    ;;
esac
