# Shared helpers of the end-to-end tests: a private Xvfb through xvfb-run, a
# private home for the settings file, the real program, screenshots and pixels.
#
# A test script starts with
#   source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
#   e2e_under_xvfb 1024x768 "$@"
# which runs the script again inside its own X server, then sets up a temporary
# XDG_CONFIG_HOME and XDG_RUNTIME_DIR. $ORVALO is the program under test.

set -euo pipefail

: "${ORVALO:?ORVALO must name the program under test}"

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${ORVALO_LOG:-}" ] && [ -s "$ORVALO_LOG" ]; then
    echo "--- output of the last orvalo started:" >&2
    cat "$ORVALO_LOG" >&2
  fi
  exit 1
}

e2e_log() { echo "# $*" >&2; }

# Milliseconds on a monotonic-enough clock, for deadlines finer than $SECONDS.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Runs the calling script again under xvfb-run with a screen of $1 (WxH), unless
# it already runs there.
e2e_under_xvfb() {
  local size=$1
  shift
  if [ -z "${ORVALO_E2E_INSIDE:-}" ]; then
    export ORVALO_E2E_INSIDE=1
    local auth
    auth=$(mktemp)
    # A random first server number keeps parallel tests from racing for one display;
    # -noreset keeps the server from resetting, and refusing connections while it
    # does, each time its last client has gone.
    local status=0
    xvfb-run -a -n $((100 + RANDOM % 800)) -f "$auth" \
      -s "-screen 0 ${size}x24 -nolisten tcp -noreset" bash "$0" "$@" || status=$?
    rm -f "$auth"
    exit $status
  fi
  E2E_TMP=$(mktemp -d)
  trap e2e_cleanup EXIT
  export XDG_CONFIG_HOME="$E2E_TMP/config"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  SETTINGS="$XDG_CONFIG_HOME/orvalo23.ini"
  E2E_PIDS=()
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  chmod -R u+w "$E2E_TMP" 2>/dev/null || true
  rm -rf "$E2E_TMP"
}

# Starts the program in the background with the given arguments; its pid is in
# $ORVALO_PID and its output in $ORVALO_LOG.
start_orvalo() {
  ORVALO_LOG="$E2E_TMP/orvalo-${#E2E_PIDS[@]}.log"
  "$ORVALO" "$@" >"$ORVALO_LOG" 2>&1 &
  ORVALO_PID=$!
  E2E_PIDS+=("$ORVALO_PID")
}

# Waits up to $2 seconds (default 10) for a window whose title is exactly $1 and
# prints its id.
wait_for_window() {
  local title=$1 timeout=${2:-10} id
  local deadline=$(($(now_ms) + timeout * 1000))
  while [ "$(now_ms)" -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $1 seconds (default 20) until a window manager manages the windows
# mapped from now on: a probe window gets its WM_STATE. A window manager names
# itself on the root window (_NET_SUPPORTING_WM_CHECK) before it has taken up map
# requests, and a window mapped in between stays unmapped for good; so each
# probe that is not managed soon is replaced by a new one.
wait_for_window_manager() {
  local deadline=$(($(now_ms) + ${1:-20} * 1000)) pid probe managed
  while [ "$(now_ms)" -lt $deadline ]; do
    xmessage -name orvalowmprobe orvalowmprobe >/dev/null 2>&1 &
    pid=$!
    managed=0
    for _ in $(seq 20); do
      probe=$(xdotool search --name '^orvalowmprobe$' 2>/dev/null | head -n 1 || true)
      if [ -n "$probe" ] && xprop -id "$probe" WM_STATE 2>/dev/null | grep 'window state' >/dev/null; then
        managed=1
        break
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ $managed = 1 ] && return 0
  done
  return 1
}

# Prints $1 seconds (a decimal number such as 5 or 0.5) in milliseconds.
seconds_to_ms() {
  local whole=${1%%.*} fraction=
  [[ $1 == *.* ]] && fraction=${1#*.}
  fraction=${fraction}000
  echo $((10#${whole:-0} * 1000 + 10#${fraction:0:3}))
}

# Runs "$@" every 0.1 s until it succeeds, for up to $1 seconds; returns 1 when it
# never does. The wait for what a test checks, however slow the machine.
wait_until() {
  local deadline=$(($(now_ms) + $(seconds_to_ms "$1")))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Runs "$@" every 0.1 s for $1 seconds and returns 1 as soon as it fails: the check
# that something does not happen, which no event announces.
holds_for() {
  local deadline=$(($(now_ms) + $(seconds_to_ms "$1")))
  shift
  while [ "$(now_ms)" -lt $deadline ]; do
    "$@" || return 1
    sleep 0.1
  done
}

# Whether a visible window is titled exactly $1, and whether none is.
window_shown() {
  xdotool search --onlyvisible --name "^${1}\$" >/dev/null 2>&1
}
no_window_shown() {
  ! window_shown "$1"
}

# Waits up to $2 seconds (default 5) until no visible window is titled exactly $1.
wait_for_no_window() {
  wait_until "${2:-5}" no_window_shown "$1"
}

# Whether window $1 (an id as wait_for_window prints it) has the input focus.
window_focused() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Waits up to $2 seconds (default 5) until window $1 has the input focus: keys
# sent before then go elsewhere or nowhere, as there may be no window manager to
# hand the focus over when a window maps.
wait_for_focus() {
  wait_until "${2:-5}" window_focused "$1"
}

# Waits up to $2 seconds (default 5) for process $1, a child of this shell, to end,
# and sets E2E_STATUS to its exit status; returns 1 if it is still running.
wait_exit() {
  local pid=$1 timeout=${2:-5}
  local deadline=$(($(now_ms) + timeout * 1000))
  while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; do
    if [ "$(now_ms)" -ge $deadline ]; then
      return 1
    fi
    sleep 0.05
  done
  E2E_STATUS=0
  wait "$pid" || E2E_STATUS=$?
}

# Asserts that process $1 ends with status 0 within $2 seconds.
expect_exit_zero() {
  local pid=$1 timeout=${2:-5}
  wait_exit "$pid" "$timeout" || e2e_fail "process $pid still running after ${timeout}s"
  [ "$E2E_STATUS" = 0 ] || e2e_fail "process $pid ended with status $E2E_STATUS"
}

# Takes a screenshot of the whole screen into $1.
screenshot() {
  import -window root "$1"
}

# Prints the colour of pixel ($2, $3) of image $1 as six hex digits, e.g. FFFFFF.
pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}

# Asserts the colour of pixel ($2, $3) of image $1 is $4 (hex).
expect_pixel() {
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || e2e_fail "pixel ($2,$3) of $(basename "$1") is $got, expected $4"
}

# Prints the number of distinct colours in the area W x H at (X, Y) of image $1.
colours_in() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -unique-colors -format '%w' info:
}

# Writes a settings file from the lines given on standard input.
write_settings() {
  mkdir -p "$(dirname "$SETTINGS")"
  cat >"$SETTINGS"
}

# Prints the value of key $2 in section $1 of the settings file (first match).
settings_value() {
  awk -v section="[$1]" -v key="$2" '
    /^\[/ { inside = (tolower($0) == tolower(section)) ; next }
    inside && index($0, "=") { k = substr($0, 1, index($0, "=") - 1);
      if (tolower(k) == tolower(key)) { print substr($0, index($0, "=") + 1); exit } }
  ' "$SETTINGS"
}

# True when colours $1 and $2 (six hex digits each) differ by at most $3 in every
# component: JPEG files do not keep colours exactly.
colour_near() {
  local a=$1 b=$2 tolerance=$3 i d
  for i in 0 2 4; do
    d=$((16#${a:i:2} - 16#${b:i:2}))
    [ "${d#-}" -le "$tolerance" ] || return 1
  done
}

# Asserts that pixel ($2, $3) of image $1 is within $5 of colour $4 (hex).
expect_pixel_near() {
  local got
  got=$(pixel "$1" "$2" "$3")
  colour_near "$got" "$4" "$5" || e2e_fail "pixel ($2,$3) of $(basename "$1") is $got, expected $4 ± $5"
}

# Takes screenshots into $1 until pixel ($2, $3) is within $5 of colour $4, for up
# to $6 seconds (default 5); fails when it never is.
wait_for_pixel() {
  local shot=$1 x=$2 y=$3 colour=$4 tolerance=$5 timeout=${6:-5}
  local deadline=$(($(now_ms) + timeout * 1000))
  while [ "$(now_ms)" -lt $deadline ]; do
    screenshot "$shot"
    colour_near "$(pixel "$shot" "$x" "$y")" "$colour" "$tolerance" && return 0
    sleep 0.1
  done
  e2e_fail "pixel ($x,$y) never became $colour within ${timeout}s (last $(pixel "$shot" "$x" "$y"))"
}

# Writes a settings file listing the arrays PICTURES and SOUNDS from slot 1 on,
# every other slot "Null", with the Options lines given in $OPTIONS (default: no
# sound, in order, Black Only, DefaultSize, 15 s).
#   PICTURES=(a.jpg b.bmp); SOUNDS=(c.wav); write_listing
PICTURES=()
SOUNDS=()
write_listing() {
  local options=${OPTIONS:-$'Sound=0\nSeq=1\nColor=4\nPicdis=2\nTime=1\nHeight=25\nWidth=25'}
  local i
  {
    echo "[Options]"
    echo "$options"
    echo "[JpegConfig]"
    for i in $(seq 1 200); do
      echo "Name$i=${PICTURES[$((i - 1))]:-Null}"
    done
    echo "[WavConfig]"
    for i in $(seq 1 200); do
      echo "Name$i=${SOUNDS[$((i - 1))]:-Null}"
    done
  } | write_settings
}

# Prints "WxH+X+Y" of the area of image $1 whose colour is near $2 (hex, e.g.
# 0000FF; within a few steps, as JPEG gives it).
area_of() {
  convert "$1" -fuzz 4% -fill black +opaque "#$2" -fill white -opaque "#$2" -trim \
    -format '%wx%h%O' info: 2>/dev/null
}

# Prints the process ids of the processes named exactly $1 (of user $3 when given)
# whose environment holds the entry $2, such as DISPLAY=:5, matched whole and
# literally: the processes that belong to this test's session.
pids_with_env() {
  local name=$1 entry=$2 pid owner=()
  [ -z "${3:-}" ] || owner=(-u "$3")
  for pid in $(pgrep "${owner[@]}" -x "$name" 2>/dev/null); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -Fx -- "$entry" >/dev/null; then
      echo "$pid"
    fi
  done
  return 0
}

# Prints the process ids of the orvalo runs of user $1 whose HOME is $2: the shows a
# host started in this test's session, not other runs of the same user.
shows_of() {
  pids_with_env orvalo "HOME=$2" "$1"
}

# Copies the program under test and its sound module into folder $1 and points
# $ORVALO at the copy: for a test that runs it as another user, who may not reach
# the build (a checkout in a home folder of mode 700, such as /root's).
copy_program_for_user() {
  local folder=$1 module
  module=$(dirname "$(readlink -f "$ORVALO")")/orvalo-sound.so
  mkdir -p "$folder"
  cp "$ORVALO" "$folder/orvalo"
  [ ! -f "$module" ] || cp "$module" "$folder/"
  chmod -R a+rX "$folder"
  ORVALO=$folder/orvalo
}
