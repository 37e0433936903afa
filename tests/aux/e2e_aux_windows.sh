# From the settings dialog, "About" and "More Software" open their windows
# modally; "Return" and "OK" bring the dialog back, and only the dialog's own OK
# ends the program.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

# Prints "X Y W H" of window $1 on the screen.
window_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Whether window $1 stands at "X Y W H" $2.
geometry_is() {
  [ "$(window_geometry "$1")" = "$2" ]
}

# Clicks at ($2, $3) within window $1.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Asserts that the program is still running.
expect_running() {
  kill -0 "$ORVALO_PID" 2>/dev/null || e2e_fail "the program ended: $*"
}

# Prints how many pixels of colour $2 (hex) the area W x H at (X, Y) of image $1 has.
count_colour() {
  convert "$1" -crop "$3x$4+$5+$6" +repage -fill black +opaque "#$2" -fill white -opaque "#$2" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Takes screenshot $1 and whether the "Download Here" button at ($2, $3) shows its
# caption in maroon or red.
caption_shown() {
  screenshot "$1"
  [ "$(count_colour "$1" 800000 119 25 "$2" "$3")" -gt 10 ] ||
    [ "$(count_colour "$1" FF0000 119 25 "$2" "$3")" -gt 10 ]
}

# Takes screenshot $1 and whether the area W x H at (X, Y) shows more than $6 colours.
shows_colours() {
  screenshot "$1"
  [ "$(colours_in "$1" "$2" "$3" "$4" "$5")" -gt "$6" ]
}

# Copies screenshot $1 into $ORVALO_E2E_SHOTS, when set, for a person to look at.
keep_shot() {
  if [ -n "${ORVALO_E2E_SHOTS:-}" ]; then
    mkdir -p "$ORVALO_E2E_SHOTS"
    cp "$1" "$ORVALO_E2E_SHOTS/$(basename "$1" .png)${2:+-$2}.png"
  fi
}

start_orvalo /C
dialog=$(wait_for_window "Orvalo Screensaver Settings") || e2e_fail "no settings dialog"
read -r dx dy _ _ < <(window_geometry "$dialog")
# Drawn, and so taking clicks.
wait_for_pixel "$E2E_TMP/dialog.png" $((dx + 3)) $((dy + 3)) 5F73AF 0 10

# Shows the About window from the dialog, checks it and closes it with "Return".
about_round() {
  local round=$1 shot="$E2E_TMP/about-$1.png"
  click_in "$dialog" 557 404
  local about
  about=$(wait_for_window "Orvalo") || e2e_fail "no About window (round $round)"
  # Centred: 514 x 336 at 255, 216.
  wait_until 5 geometry_is "$about" "255 216 514 336" ||
    e2e_fail "About window at $(window_geometry "$about"), not 514 x 336 centred"
  local x=255 y=216
  wait_for_pixel "$shot" $((x + 3)) $((y + 3)) 808080 0
  keep_shot "$shot"
  expect_pixel "$shot" $((x + 500)) $((y + 290)) 808080
  # The version line and the three disclaimer labels carry text.
  [ "$(colours_in "$shot" 281 33 $((x + 8 + 24)) $((y + 16 + 24)))" -gt 1 ] ||
    e2e_fail "no version line"
  local label
  for label in "16 49" "64 40" "104 41"; do
    read -r top height <<<"$label"
    [ "$(colours_in "$shot" 400 "$height" $((x + 8 + 28 + 12)) $((y + 16 + 80 + top)))" -gt 1 ] ||
      e2e_fail "disclaimer label at $top is empty"
  done

  # The dialog behind takes no input: its "More Software" button does nothing.
  click_in "$dialog" 454 404
  holds_for 1 no_window_shown "More Software" ||
    e2e_fail "the dialog took a click while About was shown"
  # Escape does nothing.
  xdotool key --window "$about" Escape
  holds_for 1 window_shown "Orvalo" || e2e_fail "Escape closed About"

  click_in "$about" $((412 + 37)) $((300 + 12))
  wait_for_no_window "Orvalo" || e2e_fail "Return did not close About"
  expect_running "after Return"
  e2e_log "About round $round ok"
}

# Shows the More Software window, checks it (its caption seen to change colour
# $2 times) and closes it with OK.
more_round() {
  local round=$1 shot="$E2E_TMP/more-$1.png" changes=$2
  click_in "$dialog" 454 404
  local more
  more=$(wait_for_window "More Software") || e2e_fail "no More Software window (round $round)"
  wait_until 5 geometry_is "$more" "94 -9 458 459" ||
    e2e_fail "More Software window at $(window_geometry "$more"), not 458 x 459 at 94, -9"
  local x=94 y=-9 w=458 h=459
  wait_for_pixel "$shot" $((x + 5)) 20 5F73AF 0
  # The window keeps its scroll position while hidden: back to the top, where the
  # first "Download Here" button shows its caption.
  xdotool mousemove --window "$more" 200 200
  xdotool click --repeat 60 --delay 5 4
  wait_until 5 caption_shown "$shot" $((x + 250)) $((y + 90)) ||
    e2e_fail "no Download Here caption at the top"
  keep_shot "$shot"
  # The first "Download Here" caption blinks between maroon and red every 2.5 s
  # and is always one of the two: in the first round it is watched until it has
  # changed colour twice (for up to 30 s); later rounds look once.
  local bx=$((x + 250)) by=$((y + 90)) phases="" phase maroon red
  local deadline=$((SECONDS + 30))
  while :; do
    screenshot "$shot"
    maroon=$(count_colour "$shot" 800000 119 25 "$bx" "$by")
    red=$(count_colour "$shot" FF0000 119 25 "$bx" "$by")
    if [ "$maroon" -gt 10 ] && [ "$red" -eq 0 ]; then
      phase=m
    elif [ "$red" -gt 10 ] && [ "$maroon" -eq 0 ]; then
      phase=r
    else
      e2e_fail "caption neither maroon nor red ($maroon maroon, $red red pixels)"
    fi
    [ "${phases: -1}" = "$phase" ] || phases+=$phase
    if [ "$changes" -eq 0 ] || [ ${#phases} -gt "$changes" ]; then
      break
    fi
    [ $SECONDS -lt $deadline ] || e2e_fail "the captions did not blink within 30 s: $phases"
    sleep 0.3
  done

  # Down to the bottom of the catalogue, where OK is.
  xdotool mousemove --window "$more" 200 200
  xdotool click --repeat 60 --delay 5 5
  # OK sits at 1263 in the 1300-pixel content: at 1263 - (1300 - 459) in the window.
  local oky=$((1263 - (1300 - h)))
  wait_until 5 shows_colours "$shot" 75 26 $((x + 336)) $((y + oky)) 2 || e2e_fail "no OK button"
  keep_shot "$shot" bottom
  click_in "$more" $((336 + 37)) $((oky + 13))
  wait_for_no_window "More Software" || e2e_fail "OK did not close More Software"
  expect_running "after OK"
  e2e_log "More Software round $round ok"
}

about_round 1
more_round 1 2
about_round 2
more_round 2 0

# The dialog's own OK ends the program.
click_in "$dialog" 557 428
expect_exit_zero "$ORVALO_PID" 5
echo "ok"
