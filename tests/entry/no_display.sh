# Either role without a display it can open: one line on stderr that names the
# problem, and status 1 (not Qt's abort). Needs no display itself.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
# A display number no X server serves here.
free=900
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do
  free=$((free + 1))
done
status=0
# role | environment | what the line names
while IFS='|' read -r role environment named; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp" \
    XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" $environment \
    "$ORVALO" "$role" 2>"$tmp/err" >/dev/null) && code=0 || code=$?
  lines=$(wc -l <"$tmp/err")
  if [ "$code" != 1 ] || [ "$lines" != 1 ] || ! grep -q -- "$named" "$tmp/err" || [ -n "$out" ]; then
    echo "FAIL: $role with '$environment': status $code, $lines lines on stderr:" >&2
    cat "$tmp/err" >&2
    status=1
  fi
done <<CASES
/C||neither DISPLAY nor WAYLAND_DISPLAY
/S||neither DISPLAY nor WAYLAND_DISPLAY
/C|DISPLAY=:$free|DISPLAY=:$free
/S|DISPLAY=:$free|DISPLAY=:$free
/C|WAYLAND_DISPLAY=orvalo-none-$free|WAYLAND_DISPLAY=orvalo-none-$free
/S|DISPLAY=:$free WAYLAND_DISPLAY=orvalo-none-$free|WAYLAND_DISPLAY=orvalo-none-$free
/C|QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=orvalo-none-$free|DISPLAY is not set
/s|QT_QPA_PLATFORM=wayland DISPLAY=:$free|WAYLAND_DISPLAY is not set
CASES
[ $status = 0 ] && echo "ok"
exit $status
