# After the start-up error box of a settings file that cannot be written, with
# no window manager: the box is closed by a key or by its OK button, and then the
# first key or mouse button, the pointer left where it was, ends the run with
# status 0. The faults cover both start-up writes that can fail: the default set
# (a folder or a FIFO where the file should be, no file then) and the Status write
# (a read-only or an oversized file).
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/saver/own_display.sh"
own_display 1024x768

make_fault() {
  chmod -R u+w "$XDG_CONFIG_HOME"
  rm -rf "$SETTINGS"
  case $1 in
    folder) mkdir "$SETTINGS" ;;
    fifo) mkfifo "$SETTINGS" ;;
    read-only)
      printf '[Options]\nSound=0\n' >"$SETTINGS"
      chmod 444 "$SETTINGS"
      ;;
    oversized)
      {
        printf '[Options]\nSound=0\n'
        head -c $((5 << 20)) /dev/zero | tr '\0' ';'
      } >"$SETTINGS"
      ;;
  esac
}

for fault in folder fifo read-only oversized; do
  for closing in key button; do
    for ending in space Escape Return click; do
      name="$fault, box closed by a $closing, ended by $ending"
      make_fault "$fault"
      start_orvalo /S
      box=$(wait_for_window "Orvalo Screensaver") || e2e_fail "$name: no error box"
      if [ "$closing" = key ]; then
        xdotool key Return
      else
        # OK sits at the box's lower right corner.
        eval "$(xdotool getwindowgeometry --shell "$box")"
        xdotool mousemove $((X + WIDTH - 51)) $((Y + HEIGHT - 23)) click 1
      fi
      show=$(wait_for_window tessivar) || e2e_fail "$name: no show after the box"
      wait_for_focus "$show" ||
        e2e_fail "$name: the show's window does not get the keyboard"
      kill -0 "$ORVALO_PID" || e2e_fail "$name: the run ended with the box"
      if [ "$ending" = click ]; then
        xdotool click 1
      else
        xdotool key "$ending"
      fi
      wait_exit "$ORVALO_PID" 5 || e2e_fail "$name: the run goes on"
      [ "$E2E_STATUS" = 0 ] || e2e_fail "$name: status $E2E_STATUS"
    done
  done
  e2e_log "$fault: ok"
done
echo "ok"
