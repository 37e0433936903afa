#!/usr/bin/env bash
# Fails when a C++ file includes a header by a path that climbs out of its own
# folder ("../"), or when the README's drawing of the layers disagrees with the
# layers the CMake targets link.
#
# Headers are named by their path from the source root ("usave1/SaverState.h"),
# and a target sees only the folders of the layers it links (see the top
# CMakeLists.txt), so the build rejects an include of a layer the target does
# not link; a relative path would reach any folder and bypass that check.
#
# The links are read from layers.txt, which configuring writes into the build
# folder ($ORVALO_BUILD_DIR, else build/ beside the sources), one line per layer:
# "usave1: app files ...". Run it after a configure of the sources checked.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
layers_file=${ORVALO_BUILD_DIR:-$here/build}/layers.txt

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

# The drawing: between the README's "layers: begin" and "layers: end" marks, each
# line with an arrow is "NAME ───▶ LINKED...", where words in parentheses are
# comments; the other lines (floors, captions, the fence) are only drawn.
if [ ! -f "$layers_file" ]; then
  echo "$0: $layers_file is missing (configure the build first): the layers were not checked." >&2
  exit 2
fi
drawn=$(sed -n '/<!-- layers: begin -->/,/<!-- layers: end -->/p' "$here/README.md" | grep '▶' || true)
if [ -z "$drawn" ]; then
  echo "README.md has no drawing of the layers (between <!-- layers: begin --> and <!-- layers: end -->)." >&2
  exit 1
fi

# sorted WORD...: the words one per line, sorted, joined by single spaces.
sorted() {
  printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort -u | paste -sd' ' -
}

declare -A drawn_links built_links
order=()
wrong=0
while IFS= read -r line; do
  left=${line%%▶*}
  left=${left%%─*}
  read -r -a names <<<"$left"
  right=$(printf '%s' "${line#*▶}" | sed 's/([^)]*)//g')
  read -r -a links <<<"$right"
  if [ "${#names[@]}" -ne 1 ]; then
    echo "The drawing's line \"$line\" should name one layer before its arrow." >&2
    wrong=1
    continue
  fi
  if [ -n "${drawn_links[${names[0]}]+set}" ]; then
    echo "The drawing shows ${names[0]} twice." >&2
    wrong=1
  fi
  drawn_links[${names[0]}]=$(sorted "${links[@]}")
  order+=("${names[0]}")
done <<<"$drawn"

while IFS= read -r line; do
  [ -n "$line" ] || continue
  name=${line%%:*}
  read -r -a links <<<"${line#*:}"
  built_links[$name]=$(sorted "${links[@]}")
done <"$layers_file"

for name in $(sorted "${!built_links[@]}"); do
  if [ -z "${drawn_links[$name]+set}" ]; then
    echo "The drawing lacks the layer $name, which links: ${built_links[$name]:-nothing}." >&2
    wrong=1
  elif [ "${drawn_links[$name]}" != "${built_links[$name]}" ]; then
    echo "The drawing has $name link: ${drawn_links[$name]:-nothing}; its target links: ${built_links[$name]:-nothing}." >&2
    wrong=1
  fi
done
for name in $(sorted "${!drawn_links[@]}"); do
  if [ -z "${built_links[$name]+set}" ]; then
    echo "The drawing shows $name, which is no layer's target." >&2
    wrong=1
  fi
done

# Each arrow points down: a layer links only layers drawn below it, so the
# drawing is an order of floors with no cycle.
for ((i = 0; i < ${#order[@]}; i++)); do
  for link in ${drawn_links[${order[i]}]}; do
    below=0
    for ((j = i + 1; j < ${#order[@]}; j++)); do
      [ "${order[j]}" = "$link" ] && below=1
    done
    if [ "$below" -eq 0 ]; then
      echo "The drawing has ${order[i]} link $link, which is not drawn below it." >&2
      wrong=1
    fi
  done
done
if [ "$wrong" -ne 0 ]; then
  echo "Make the README's drawing of the layers and the targets' links (CMakeLists.txt) agree." >&2
  exit 1
fi
