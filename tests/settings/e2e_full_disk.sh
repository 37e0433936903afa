# The settings folder on a full disk, the folder taking no new file so that the
# write goes in place: the saver's start-up write of Status fails with the error
# box, the file keeps every byte, and the black window still ends on a click.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

disk="$E2E_TMP/disk"
mkdir -p "$disk"
if ! mount -t tmpfs -o size=64k,mode=0755 tmpfs "$disk" 2>/dev/null; then
  echo "skipped: cannot mount a tmpfs here"
  exit 0
fi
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
xdotool windowfocus --sync "$box"
deadline=$(($(now_ms) + 5000))
text=
until case "$text" in *"Unable to write to $SETTINGS."*) true ;; *) false ;; esac; do
  [ "$(now_ms)" -lt $deadline ] || e2e_fail "error box text: $text"
  xdotool key ctrl+c
  sleep 0.1
  text=$(xclip -selection clipboard -o 2>/dev/null || true)
done
xdotool key Return
xdotool mousemove 500 500 click 1
expect_exit_zero "$ORVALO_PID" 5
cmp -s "$SETTINGS" "$E2E_TMP/before.ini" || e2e_fail "the settings file changed"
echo "ok"
