# Sourced after tests/e2e/lib.sh by the saver's tests that run their own X server:
#   own_display 1024x768
# starts an Xvfb that picks a free display itself (-displayfd), sets DISPLAY and
# the private folders lib.sh's helpers use, and ends everything started when the
# script ends. Exits 77 (skipped) when no X server can be started here.

own_display() {
  local size=$1 deadline
  E2E_TMP=$(mktemp -d)
  E2E_PIDS=()
  trap own_display_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$E2E_TMP/display" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  OWN_XVFB_PID=$!
  deadline=$(($(now_ms) + 20000))
  while [ ! -s "$E2E_TMP/display" ]; do
    if ! kill -0 "$OWN_XVFB_PID" 2>/dev/null || [ "$(now_ms)" -ge $deadline ]; then
      echo "skipped: Xvfb did not start:" >&2
      cat "$E2E_TMP/xvfb.log" >&2
      exit 77
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$E2E_TMP/display")"
  export XDG_CONFIG_HOME="$E2E_TMP/config"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  SETTINGS="$XDG_CONFIG_HOME/orvalo23.ini"
}

own_display_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]:-}"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  kill "$OWN_XVFB_PID" 2>/dev/null || true
  wait "$OWN_XVFB_PID" 2>/dev/null || true
  chmod -R u+w "$E2E_TMP" 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
