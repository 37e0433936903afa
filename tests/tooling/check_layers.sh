# scripts/check-layers.sh on a scratch repository: an include through ".." fails
# the check, whatever its spelling; includes from the source root and system
# headers pass; with no repository at all the check stops with status 2.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/settings" "$scratch/usave1"
cp "$source_dir/scripts/check-layers.sh" "$scratch/scripts/"
git -C "$scratch" init -q
printf '#pragma once\n' >"$scratch/usave1/SaverState.h"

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
