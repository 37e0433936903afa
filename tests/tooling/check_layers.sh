# scripts/check-layers.sh on a scratch repository: an include through ".." fails
# the check, whatever its spelling; includes from the source root and system
# headers pass; a drawing of the layers that differs from the links the build
# wrote fails; with no repository, or no links written, the check stops with
# status 2.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/settings" "$scratch/usave1" "$scratch/build"
cp "$source_dir/scripts/check-layers.sh" "$scratch/scripts/"
git -C "$scratch" init -q
printf '#pragma once\n' >"$scratch/usave1/SaverState.h"
export ORVALO_BUILD_DIR="$scratch/build"

# draw LINE...: a README whose drawing of the layers is LINE...
draw() {
  {
    printf '# Layers\n\n<!-- layers: begin -->\n```\n'
    printf '%s\n' "$@"
    printf '```\n<!-- layers: end -->\n'
  } >"$scratch/README.md"
}
# The links as the build writes them, and a drawing that agrees.
printf '%s\n' 'usave1: settings fs' 'settings: fs' 'fs: ' >"$ORVALO_BUILD_DIR/layers.txt"
agreeing=('  usave1 ──▶ settings fs' ' ──── the windows ──' '  settings ─▶ fs' '  fs ─────▶ (nothing)')
draw "${agreeing[@]}"

failed=0
# expect STATUS LINE: the check's exit status with LINE as the one include of a
# tracked settings/Settings.cpp.
expect() {
  local want=$1 line=$2 status=0
  printf '%s\n' "$line" >"$scratch/settings/Settings.cpp"
  git -C "$scratch" add -A
  "$scratch/scripts/check-layers.sh" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: '$line' gave status $status, not $want" >&2
    failed=1
  fi
}

expect 1 '#include "../usave1/SaverState.h"'
expect 1 '#include <../usave1/SaverState.h>'
expect 1 '  #  include "../../usave1/SaverState.h"'
expect 1 '#include "settings/../usave1/SaverState.h"'
expect 1 '#include ".."'
expect 0 '#include "usave1/SaverState.h"'
expect 0 '#include <vector>'
expect 0 '#include "settings/..hidden.h"'
expect 0 '// #include "../usave1/SaverState.h" is how not to do it'

# A plant in a header is found too.
printf '#include "../settings/Settings.h"\n' >"$scratch/usave1/SaverState.h"
expect 1 '#include "usave1/SaverState.h"'
printf '#pragma once\n' >"$scratch/usave1/SaverState.h"

# expect_drawing STATUS WHY LINE...: the check's exit status with LINE... as the
# drawing, the includes being right.
expect_drawing() {
  local want=$1 why=$2
  shift 2
  draw "$@"
  expect "$want" '#include "usave1/SaverState.h"'
  if [ "$failed" -ne 0 ]; then
    echo "FAIL: the drawing where $why" >&2
    exit 1
  fi
}
expect_drawing 0 'all agree, comments and floors aside' "${agreeing[@]}"
expect_drawing 0 'the links are in another order' '  usave1 ──▶ fs settings' '  settings ─▶ fs' '  fs ─▶'
expect_drawing 1 'a link is missing' '  usave1 ──▶ settings' '  settings ─▶ fs' '  fs ─▶'
expect_drawing 1 'a link is not built' '  usave1 ──▶ settings fs' '  settings ─▶ fs' '  fs ─▶ settings'
expect_drawing 1 'a layer is not drawn' '  usave1 ──▶ settings fs' '  fs ─▶'
expect_drawing 1 'a layer has no target' "${agreeing[@]}" '  icons ─▶'
expect_drawing 1 'a layer is drawn twice' "${agreeing[@]}" '  fs ─▶'
expect_drawing 1 'a link points up' '  settings ─▶ fs' '  usave1 ──▶ settings fs' '  fs ─▶'
expect_drawing 1 'a line names two layers' '  usave1 settings ──▶ fs' '  fs ─▶'
expect_drawing 1 'there is none' 'usave1 settings fs'

# Without the links the build writes, the check has nothing to compare with.
draw "${agreeing[@]}"
rm "$ORVALO_BUILD_DIR/layers.txt"
expect 2 '#include "usave1/SaverState.h"'

# Where there is no repository git grep fails, and so does the check, with its
# own status: it has not looked at any file.
bare="$scratch/no-repository"
mkdir -p "$bare/scripts"
cp "$source_dir/scripts/check-layers.sh" "$bare/scripts/"
status=0
env -u GIT_DIR -u GIT_WORK_TREE GIT_CEILING_DIRECTORIES="$scratch" \
  "$bare/scripts/check-layers.sh" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 2 ]; then
  echo "FAIL: with no repository the check gave status $status, not 2" >&2
  failed=1
fi
exit "$failed"
