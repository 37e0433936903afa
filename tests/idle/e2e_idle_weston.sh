# orvalo-idle under weston (headless), which offers clients no idle time at
# all: it says what is missing and ends with status 1.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

command -v weston >/dev/null || idle_skip "weston is not installed"
idle_setup
SESSION_ENV=(WAYLAND_DISPLAY=wayland-orvalo SDL_AUDIODRIVER=dummy)
# Debian 12's weston takes --use-pixman, later ones --renderer=pixman.
renderer=--renderer=pixman
weston --help 2>&1 | grep -- --renderer >/dev/null || renderer=--use-pixman
(in_session exec weston --backend=headless-backend.so "$renderer" --socket=wayland-orvalo \
  --width=1280 --height=1024 >"$E2E_TMP/weston.log" 2>&1) &
E2E_PIDS+=($!)
wait_until 20 test -S "$runtime/wayland-orvalo" ||
  idle_skip "weston does not start: $(tail -n 5 "$E2E_TMP/weston.log")"

status=0
in_session "$ORVALO_IDLE" --idle "$IDLE_S" >"$IDLE_LOG" 2>&1 || status=$?
[ $status = 1 ] || e2e_fail "orvalo-idle ended with status $status, not 1"
grep 'offers neither ext_idle_notifier_v1 nor org_kde_kwin_idle' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say that the compositor offers no idle notifications"
grep 'DISPLAY is not set' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say why X11 is not used either"
