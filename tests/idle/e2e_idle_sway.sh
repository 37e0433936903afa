# orvalo-idle under sway (headless, two outputs; sway 1.7 offers only
# org_kde_kwin_idle, later ones ext_idle_notifier_v1): the show starts after
# the idle time and not before, a key through a virtual keyboard (wtype) ends
# it and the next idle period starts it again, a window holding an idle
# inhibitor keeps it off, and SIGTERM ends orvalo-idle and its show. sway
# refuses to run as root: under root the session runs as nobody.
set -euo pipefail
: "${ORVALO:?ORVALO must name the program under test}"
export ORVALO_E2E_INSIDE=1
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/idle/idle_lib.sh"

command -v sway >/dev/null || idle_skip "sway is not installed"
idle_setup
printf 'output HEADLESS-1 resolution 1024x768 position 0 0\noutput HEADLESS-2 resolution 800x600 position 1024 0\nxwayland disable\n' >"$home/sway.conf"
if [ "$(id -u)" -eq 0 ]; then
  idle_copy_programs "$home/bin"
  chown -R nobody:nogroup "$home"
  SESSION_AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
SESSION_ENV=(WAYLAND_DISPLAY=wayland-orvalo SWAYSOCK="$runtime/sway.sock" QT_QPA_PLATFORM=wayland
  SDL_AUDIODRIVER=dummy WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1
  WLR_RENDERER=pixman)

# sway names its Wayland socket after the first free number: a link gives it a
# fixed name.
(in_session exec env -u WAYLAND_DISPLAY sway -c "$home/sway.conf" >"$E2E_TMP/sway.log" 2>&1) &
E2E_PIDS+=($!)
sway_started() {
  socket=$(cd "$runtime" && ls wayland-[0-9] 2>/dev/null | head -n 1) && [ -n "$socket" ] &&
    [ -S "$runtime/sway.sock" ]
}
wait_until 10 sway_started || idle_skip "sway does not start: $(tail -n 5 "$E2E_TMP/sway.log")"
ln -s "$runtime/$socket" "$runtime/wayland-orvalo"
# A new virtual keyboard's keys count for a client once it has taken up the
# keyboard's map: wtype waits before its key.
key() { in_session wtype -s 300 -k space; }

start_idle_expect_show key
grep -E 'through Wayland (org_kde_kwin_idle|ext_idle_notifier_v1)' "$IDLE_LOG" >/dev/null ||
  e2e_fail "orvalo-idle does not say it watches the compositor's idle notifications"
expect_show_again_after_input key

expect_hold_round wayland-inhibit key

expect_sigterm_ends_all
