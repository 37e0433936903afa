# XScreenSaver with the README's one line in ~/.xscreensaver: when it activates,
# the slide show draws its picture into XScreenSaver's window; when it
# deactivates, the show ends and nothing of it is left running. XScreenSaver
# refuses to run as root, so under root it runs as nobody with a home of its own,
# and a copy of the program there.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

user_home=$E2E_TMP/home
mkdir -p "$user_home/bin" "$user_home/pictures"
convert -size 100x80 xc:'#0000FF' "$user_home/pictures/blue.jpg"
PICTURES=("$user_home/pictures/blue.jpg")
XDG_CONFIG_HOME=$user_home/.config
SETTINGS=$XDG_CONFIG_HOME/orvalo23.ini
write_listing
# The hack is found by name on the PATH, as an installed program is.
copy_program_for_user "$user_home/bin"
line=$(grep -o '`"Orvalo Screensaver".*\\`' "$ORVALO_SOURCE_DIR/README.md" | tr -d '`')
[ -n "$line" ] || e2e_fail "the README gives no ~/.xscreensaver line"
cat >"$user_home/.xscreensaver" <<SETTINGS
mode:		one
selected:	0
splash:		False
lock:		False
timeout:	1:00:00
programs:	\\
  $line
SETTINGS
echo >>"$user_home/.xscreensaver"
cp "$XAUTHORITY" "$user_home/.Xauthority"

as_user=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  chmod 711 "$E2E_TMP"
  chown -R nobody:nogroup "$user_home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
# Run in the background as `(run_as_user exec ...) &`, so that $! is the
# command's pid.
run_as_user() {
  local exec=()
  if [ "$1" = exec ]; then
    exec=(exec)
    shift
  fi
  "${exec[@]}" env -i "${E2E_MARKS[@]}" HOME="$user_home" PATH="$user_home/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
    XAUTHORITY="$user_home/.Xauthority" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    XDG_RUNTIME_DIR="$user_home/runtime" SDL_AUDIODRIVER=dummy "${as_user[@]}" "$@"
}
run_as_user mkdir -m 700 "$user_home/runtime"
ORVALO_LOG=$E2E_TMP/xscreensaver.log
(run_as_user exec xscreensaver -no-splash >"$ORVALO_LOG" 2>&1) &
E2E_PIDS+=($!)
daemon=$!
deadline=$(($(now_ms) + 10000))
until run_as_user xscreensaver-command -time >/dev/null 2>&1; do
  [ "$(now_ms)" -lt $deadline ] || e2e_fail "xscreensaver does not answer"
  sleep 0.2
done

run_as_user xscreensaver-command -activate >/dev/null
# DefaultSize centres the 100 x 80 picture in XScreenSaver's full-screen window.
wait_for_pixel "$E2E_TMP/shot.png" 512 384 0000FF 8 10
[ "$(area_of "$E2E_TMP/shot.png" 0000FF)" = "100x80+462+344" ] ||
  e2e_fail "the picture is at $(area_of "$E2E_TMP/shot.png" 0000FF)"
[ -n "$(shows_of "$user" "$user_home")" ] || e2e_fail "no orvalo runs while the picture shows"

run_as_user xscreensaver-command -deactivate >/dev/null
deadline=$(($(now_ms) + 5000))
while [ -n "$(shows_of "$user" "$user_home")" ]; do
  [ "$(now_ms)" -lt $deadline ] || e2e_fail "orvalo still runs after -deactivate: $(shows_of "$user" "$user_home")"
  sleep 0.1
done
run_as_user xscreensaver-command -exit >/dev/null || true
wait_exit "$daemon" 5 || e2e_fail "xscreensaver did not exit"
echo ok
