# MATE's screen saver with the installed theme entry: `mate-screensaver-command
# --activate` makes it run the slide show, which draws its picture into the
# saver's window; --deactivate ends the show. MATE runs a theme's program only
# from its engine folders (/usr/libexec/xscreensaver among them), so the staged
# installation's folders are mounted over the system's in a mount namespace of
# the test's own: as root, or as a user mapped to root in a user namespace.
# Under root the saver runs as nobody, as a desktop user would.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

if [ -z "${ORVALO_MATE_NAMESPACE:-}" ] && [ -z "${ORVALO_E2E_INSIDE:-}" ]; then
  [ -d /usr/libexec/xscreensaver ] || e2e_fail "no /usr/libexec/xscreensaver (xscreensaver-data)"
  export ORVALO_MATE_NAMESPACE=1
  namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
  # A chroot, a container or an AppArmor default may refuse the namespace (or, for
  # a user namespace, the mapping): then the engine folders cannot be replaced.
  if ! refused=$("${namespace[@]}" true 2>&1); then
    e2e_skip "this machine refuses a mount namespace (${namespace[*]}): $refused"
  fi
  exec "${namespace[@]}" bash "$0" "$@"
fi
e2e_under_xvfb 1024x768 "$@"

stage=$E2E_TMP/stage
install_staged "$stage" /usr
user_home=$E2E_TMP/home
mkdir -p "$user_home/pictures" "$user_home/.config"
# The staged program, reached by the user wherever the build lies.
copy_program_for_user "$stage/usr/bin"
convert -size 100x80 xc:'#0000FF' "$user_home/pictures/blue.jpg"
PICTURES=("$user_home/pictures/blue.jpg")
XDG_CONFIG_HOME=$user_home/.config
SETTINGS=$XDG_CONFIG_HOME/orvalo23.ini
write_listing
# The saver's own settings: this theme alone, no lock, no idle activation.
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<'KEYS'
[org/mate/screensaver]
mode='single'
themes=['screensavers-orvalo']
lock-enabled=false
idle-activation-enabled=false
KEYS
cp "$XAUTHORITY" "$user_home/.Xauthority"
# The installed link names the program beside it under the prefix, /usr/bin, where
# the system has none here: it is pointed at the staged program instead.
[ "$(readlink "$stage/usr/libexec/xscreensaver/orvalo")" = ../../bin/orvalo ] ||
  e2e_fail "libexec/xscreensaver/orvalo links to $(readlink "$stage/usr/libexec/xscreensaver/orvalo")"
ln -sfn "$stage/usr/bin/orvalo" "$stage/usr/libexec/xscreensaver/orvalo"
mount --bind "$stage/usr/libexec/xscreensaver" /usr/libexec/xscreensaver

as_user=()
user=$(id -un)
# The real root, not a user mapped to root, which has no nobody to become.
if awk '$1 == 0 && $2 == 0 { found = 1 } END { exit !found }' /proc/self/uid_map; then
  user=nobody
  chmod 711 "$E2E_TMP"
  chmod -R a+rX "$stage"
  chown -R nobody:nogroup "$user_home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
# The theme's TryExec finds the program on the PATH, as an installed one is.
# Run in the background as `(run_as_user exec ...) &`, so that $! is the
# command's pid.
run_as_user() {
  local exec=()
  if [ "$1" = exec ]; then
    exec=(exec)
    shift
  fi
  "${exec[@]}" env -i "${E2E_MARKS[@]}" HOME="$user_home" PATH="$stage/usr/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
    XAUTHORITY="$user_home/.Xauthority" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    XDG_DATA_DIRS="$stage/usr/share:/usr/share" XDG_RUNTIME_DIR="$user_home/runtime" \
    GSETTINGS_BACKEND=keyfile SDL_AUDIODRIVER=dummy "${as_user[@]}" "$@"
}
run_as_user mkdir -m 700 "$user_home/runtime"

# A session bus of the saver's own; the saver and its command talk over it.
bus=$E2E_TMP/bus.address
(run_as_user exec dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$bus" >/dev/null 2>&1) &
E2E_PIDS+=($!)
wait_until 10 test -s "$bus" || e2e_fail "no session bus"
address=$(head -n 1 "$bus")
in_session() {
  if [ "$1" = exec ]; then
    shift
    run_as_user exec env DBUS_SESSION_BUS_ADDRESS="$address" "$@"
  fi
  run_as_user env DBUS_SESSION_BUS_ADDRESS="$address" "$@"
}

ORVALO_LOG=$E2E_TMP/mate-screensaver.log
(in_session exec mate-screensaver --no-daemon --debug >"$ORVALO_LOG" 2>&1) &
E2E_PIDS+=($!)
daemon=$!
wait_until 10 in_session mate-screensaver-command --query >/dev/null 2>&1 ||
  e2e_fail "mate-screensaver does not answer"

no_shows() { [ -z "$(shows_of "$user" "$user_home")" ]; }

in_session mate-screensaver-command --activate >/dev/null
# DefaultSize centres the 100 x 80 picture in the saver's full-screen window.
wait_for_pixel "$E2E_TMP/shot.png" 512 384 0000FF 8 10
[ "$(area_of "$E2E_TMP/shot.png" 0000FF)" = "100x80+462+344" ] ||
  e2e_fail "the picture is at $(area_of "$E2E_TMP/shot.png" 0000FF)"
[ -n "$(shows_of "$user" "$user_home")" ] || e2e_fail "no orvalo runs while the picture shows"

in_session mate-screensaver-command --deactivate >/dev/null
wait_until 5 no_shows || e2e_fail "orvalo still runs after --deactivate: $(shows_of "$user" "$user_home")"
in_session mate-screensaver-command --exit >/dev/null 2>&1 || true
wait_exit "$daemon" 5 || e2e_fail "mate-screensaver did not exit"
echo ok
