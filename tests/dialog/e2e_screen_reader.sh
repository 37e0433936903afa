# The settings run as a screen reader reads it over the accessibility bus
# (AT-SPI): the settings window is a dialog whose lists, bars and number labels
# can be told apart, and More Software names each download button by its program
# and each description box.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb_with_bus 1024x768 "$@"
# Qt answers the accessibility bus only while assistive technology is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
check=(/usr/bin/python3 "$ORVALO_SOURCE_DIR/tests/dialog/screen_reader_check.py")

PICTURES=(/nowhere/a.jpg)
SOUNDS=(/nowhere/c.wav)
OPTIONS=$'Sound=1\nSeq=1\nColor=4\nPicdis=5\nTime=1\nHeight=300\nWidth=200' write_listing
start_orvalo /C
dialog=$ORVALO_PID
id=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
"${check[@]}" settings 200 300 || e2e_fail "the settings window, as a screen reader reads it"

# From OK, Shift+Tab reaches More Software.
wait_for_focus "$id" 5 || e2e_fail "the dialog has no focus"
xdotool key shift+Tab Return
wait_for_window "More Software" >/dev/null || e2e_fail "no More Software window"
"${check[@]}" more-software || e2e_fail "More Software, as a screen reader reads it"
kill "$dialog"
echo "ok"
