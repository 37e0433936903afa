# The settings folder on a full disk, the folder taking no new file so that the
# write goes in place: the saver's start-up write of Status fails with the error
# box, the file keeps every byte, and the black window still ends on a click.
# The small disk is a tmpfs mounted in a mount namespace of the test's own: as
# root, or as a user mapped to root in a user namespace.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
if [ -z "${ORVALO_DISK_NAMESPACE:-}" ] && [ -z "${ORVALO_E2E_INSIDE:-}" ]; then
  export ORVALO_DISK_NAMESPACE=1
  namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
  if ! refused=$("${namespace[@]}" true 2>&1); then
    e2e_skip "this machine refuses a mount namespace (${namespace[*]}): $refused"
  fi
  exec "${namespace[@]}" bash "$0" "$@"
fi
e2e_under_xvfb 1024x768 "$@"

disk="$E2E_TMP/disk"
mkdir -p "$disk"
refused=$(mount -t tmpfs -o size=64k,mode=0755 tmpfs "$disk" 2>&1) ||
  e2e_skip "cannot mount a tmpfs here: $refused"
trap 'chmod -R u+w "$disk" 2>/dev/null; umount -l "$disk"; e2e_cleanup' EXIT

export XDG_CONFIG_HOME="$disk/config"
SETTINGS="$XDG_CONFIG_HOME/orvalo23.ini"
# Exactly one page, without a Status key: adding it needs a second page.
{
  printf '[Options]\nSound=0\nSeq=1\n[Pad]\npad='
  head -c $((4096 - 35)) /dev/zero | tr '\0' p
  printf '\n'
} | write_settings
[ "$(stat -c %s "$SETTINGS")" = 4096 ] || e2e_fail "the fixture is not one page"
cp "$SETTINGS" "$E2E_TMP/before.ini"
dd if=/dev/zero of="$disk/filler" bs=4096 2>/dev/null || true
chmod 555 "$XDG_CONFIG_HOME"

start_orvalo /S
box=$(wait_for_window "Orvalo Screensaver") || e2e_fail "no error box"
cmp -s "$SETTINGS" "$E2E_TMP/before.ini" || e2e_fail "the settings file changed"
# The box copies its text on Ctrl+C; the clipboard then holds title and text.
focus_window "$box" || e2e_fail "the error box never got the input focus"
deadline=$(($(now_ms) + 5000))
text=
until case "$text" in *"Unable to write to $SETTINGS."*) true ;; *) false ;; esac; do
  [ "$(now_ms)" -lt $deadline ] || e2e_fail "error box text: $text"
  xdotool key ctrl+c
  sleep 0.1
  text=$(clipboard_text)
done
xdotool key Return
xdotool mousemove 500 500 click 1
expect_exit_zero "$ORVALO_PID" 5
cmp -s "$SETTINGS" "$E2E_TMP/before.ini" || e2e_fail "the settings file changed"
echo "ok"
