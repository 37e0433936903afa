# Shared helpers of the end-to-end tests: an X server of the test's own, private
# home and XDG folders, the real program, screenshots and pixels.
#
# A test script starts with
#   source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
#   e2e_under_xvfb 1024x768 "$@"
# which runs the script again beside its own X server, then sets up a temporary
# HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (and the other XDG folders) and TMPDIR.
# $ORVALO is the program under test. A test without an X server (a Wayland
# compositor of its own, say) starts with `e2e_own_session "$@"` instead.
#
# Tests run side by side: nothing here has a fixed name or number outside the
# test's own folders. The server takes the first free display number itself
# (Xvfb's -displayfd). Every process the test starts carries ORVALO_E2E_MARK in
# its environment; when the test ends, whatever still carries it (or names the
# test's folders in its environment) is listed, killed, and fails the test. A
# command run with a cleared environment (env -i) keeps the marks by passing
# "${E2E_MARKS[@]}" along.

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

# Ends the test as skipped, saying why: the machine refuses what it needs (ctest's
# skip code, 77).
e2e_skip() {
  echo "SKIP: $*" >&2
  exit 77
}

e2e_log() { echo "# $*" >&2; }

# Milliseconds on a monotonic-enough clock, for deadlines finer than $SECONDS.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The environment entries that mark this test's processes (and a whole suite
# run's, scripts/test.sh's ORVALO_TEST_RUN), for commands run with env -i.
E2E_MARKS=()
[ -z "${ORVALO_E2E_MARK:-}" ] || E2E_MARKS+=("ORVALO_E2E_MARK=$ORVALO_E2E_MARK")
[ -z "${ORVALO_TEST_RUN:-}" ] || E2E_MARKS+=("ORVALO_TEST_RUN=$ORVALO_TEST_RUN")

# Prints the ids of the live processes, of any name and user, whose environment
# holds one of the texts $1... anywhere in an entry, this shell left out. A
# process keeps the environment it was started with, so the look-up also finds a
# process started through a double fork or handed to init.
pids_marked() {
  local pid patterns=() text
  for text in "$@"; do
    patterns+=(-e "$text")
  done
  # The look-up's own grep may carry the texts too: it is gone once it has
  # answered, and so is left out by the check that the process still runs.
  for pid in $(grep -lzF "${patterns[@]}" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  done
  return 0
}

# Starts an X server of its own with one screen of $1 (WxH, 24 bits) and
# further Xvfb arguments $3...; it takes the first display number free at that
# moment. Its files go into folder $2 (default $E2E_TMP). Points DISPLAY at it,
# and XAUTHORITY unless that names a file already (its cookie is added there),
# and puts its pid in $XVFB_PID; the test's end stops it.
# -noreset keeps the server from resetting, and refusing connections while it
# does, each time its last client has gone.
E2E_XVFB_PIDS=()
start_xvfb() {
  local size=$1 folder=${2:-$E2E_TMP} files cookie number="" deadline
  shift $(($# >= 2 ? 2 : 1))
  files=$(mktemp -d "$folder/xvfb.XXXXXX")
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie of its file, whatever display the entry names;
  # clients look for their display's, added once the number is known.
  : >"$files/auth"
  xauth -q -f "$files/auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  Xvfb -displayfd 5 -auth "$files/auth" -screen 0 "${size}x24" -nolisten tcp -noreset "$@" \
    5>"$files/display" >"$files/log" 2>&1 &
  XVFB_PID=$!
  E2E_XVFB_PIDS+=("$XVFB_PID")
  deadline=$(($(now_ms) + 30000))
  until read -r number 2>/dev/null <"$files/display" && [ -n "$number" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start: $(cat "$files/log")"
    [ "$(now_ms)" -lt $deadline ] || e2e_fail "Xvfb named no display within 30 s: $(cat "$files/log")"
    sleep 0.02
  done
  xauth -q -f "$files/auth" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
  # A second server's cookie joins the first's file, so that both displays open
  # with the one XAUTHORITY.
  if [ -n "${XAUTHORITY:-}" ] && [ -w "$XAUTHORITY" ]; then
    xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
  else
    export XAUTHORITY="$files/auth"
  fi
  export DISPLAY=":$number"
}

# Ends process $1 with SIGTERM, and with SIGKILL if it is still there after $2
# seconds (default 10); waits for it if it is a child of this shell.
end_process() {
  local pid=$1 deadline=$(($(now_ms) + ${2:-10} * 1000))
  kill "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; do
    if [ "$(now_ms)" -ge $deadline ]; then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.05
  done
  wait "$pid" 2>/dev/null || true
}

# Stops the X servers that start_xvfb started.
stop_xvfb() {
  local pid
  for pid in "${E2E_XVFB_PIDS[@]:-}"; do
    [ -z "$pid" ] || end_process "$pid"
  done
  E2E_XVFB_PIDS=()
}

# The outer run of a test: marks it, gives it an X server of $1 (WxH) unless $1
# is empty, runs the script again as the inner run, and at the end stops the
# server and checks that nothing marked is left.
e2e_outer_run() {
  local size=$1
  shift
  export ORVALO_E2E_INSIDE=1
  E2E_OUTER=$(mktemp -d "${TMPDIR:-/tmp}/orvalo-e2e.XXXXXXXX")
  export ORVALO_E2E_MARK="$E2E_OUTER"
  trap 'e2e_outer_end $?' EXIT
  [ -z "$size" ] || start_xvfb "$size" "$E2E_OUTER"
  local status=0
  bash "$0" "$@" || status=$?
  exit "$status"
}

# The outer run's end, with the inner run's status $1: the servers go, then
# whatever of the test still runs is given 10 s to end (a D-Bus daemon launched
# for the display ends after the server), then listed, killed, and the test fails.
# The test's processes are those whose environment names the outer run's folder
# (the mark is that folder) or the inner run's (a command run with env -i is
# given a HOME or another folder there), which no other test's does.
e2e_outer_end() {
  local status=$1 texts=("$E2E_OUTER") left deadline inner
  trap - EXIT
  # From here on this shell's own commands are not the test's.
  unset ORVALO_E2E_MARK
  stop_xvfb
  if read -r inner 2>/dev/null <"$E2E_OUTER/inner-tmp" && [ -n "$inner" ]; then
    texts+=("$inner")
  fi
  deadline=$(($(now_ms) + 10000))
  left=$(pids_marked "${texts[@]}")
  while [ -n "$left" ] && [ "$(now_ms)" -lt $deadline ]; do
    sleep 0.1
    left=$(pids_marked "${texts[@]}")
  done
  if [ -n "$left" ]; then
    echo "FAIL: the test left processes running:" >&2
    # shellcheck disable=SC2086  # one pid a word
    ps -o pid=,user=,args= -p "$(echo $left | tr ' ' ,)" >&2 || true
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null || true
    status=1
  fi
  rm -rf "$E2E_OUTER"
  exit "$status"
}

# The inner run's private folders, and the cleanup at its end.
e2e_inner_setup() {
  E2E_TMP=$(mktemp -d)
  E2E_PIDS=()
  # For the outer run's look for what the test left running.
  [ -z "${ORVALO_E2E_MARK:-}" ] || echo "$E2E_TMP" >"$ORVALO_E2E_MARK/inner-tmp"
  trap e2e_cleanup EXIT
  export HOME="$E2E_TMP/home"
  export XDG_CONFIG_HOME="$E2E_TMP/config"
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  export XDG_CACHE_HOME="$E2E_TMP/cache" XDG_DATA_HOME="$E2E_TMP/data" XDG_STATE_HOME="$E2E_TMP/state"
  export TMPDIR="$E2E_TMP/tmpdir"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" \
    "$XDG_STATE_HOME" "$TMPDIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  SETTINGS="$XDG_CONFIG_HOME/orvalo23.ini"
}

# Runs the calling script again beside an X server of its own with a screen of
# $1 (WxH), unless it already runs there; then sets up the private folders.
e2e_under_xvfb() {
  local size=$1
  shift
  [ -n "${ORVALO_E2E_INSIDE:-}" ] || e2e_outer_run "$size" "$@"
  e2e_inner_setup
}

# The same, with a session bus of its own inside the X server, where the
# accessibility bus starts on demand: the inner run starts again under
# dbus-run-session.
e2e_under_xvfb_with_bus() {
  if [ -n "${ORVALO_E2E_INSIDE:-}" ] && [ -z "${ORVALO_E2E_BUS:-}" ]; then
    export ORVALO_E2E_BUS=1
    exec dbus-run-session -- bash "$0" "${@:2}"
  fi
  e2e_under_xvfb "$@"
}

# Makes a home for a session below E2E_TMP, which its user may enter: home
# (with runtime and config), and SETTINGS, a settings file whose slide show is a
# blue picture stretched over the whole screen, with no sound.
e2e_blue_session_home() {
  chmod 711 "$E2E_TMP"
  home=$E2E_TMP/home
  runtime=$home/runtime
  mkdir -p "$home/config" "$runtime"
  chmod 700 "$runtime"
  SETTINGS=$home/config/orvalo23.ini
  convert -size 64x48 xc:'#0000FF' "$home/blue.jpg"
  PICTURES=("$home/blue.jpg")
  OPTIONS=$'Sound=0\nSeq=1\nColor=4\nPicdis=1\nTime=1'
  write_listing
}

# The same without an X server: for a test that starts a display server of its
# own (a Wayland compositor), or none.
e2e_own_session() {
  [ -n "${ORVALO_E2E_INSIDE:-}" ] || e2e_outer_run "" "$@"
  e2e_inner_setup
}

# Ends what the test started: the processes in E2E_PIDS (each given 5 s for
# SIGTERM), any X server it started itself, then the private folders.
e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]:-}"; do
    [ -z "$pid" ] || end_process "$pid" 5
  done
  stop_xvfb
  chmod -R u+w "$E2E_TMP" 2>/dev/null || true
  rm -rf "$E2E_TMP" 2>/dev/null || true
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
  e2e_log "no visible window '$title' within ${timeout}s"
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
  local seconds=$1 deadline=$(($(now_ms) + $(seconds_to_ms "$1")))
  shift
  until "$@"; do
    if [ "$(now_ms)" -ge $deadline ]; then
      e2e_log "still not so after ${seconds}s: $*"
      return 1
    fi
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

# Gives window $1 the input focus and waits up to $2 seconds (default 5) until it
# has it. (xdotool's own --sync waits without end.)
focus_window() {
  xdotool windowfocus "$1" 2>/dev/null || true
  wait_for_focus "$1" "${2:-5}"
}

# Prints the clipboard's text; empty when no program answers within 5 s.
clipboard_text() {
  timeout 5 xclip -selection clipboard -o 2>/dev/null || true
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

# Whether the last orvalo started was ended by its last resort, the watchdog that
# ends a run still going 1.5 s after a termination signal (with status 0 too):
# its line in $ORVALO_LOG tells.
ended_by_last_resort() {
  grep -q '^orvalo.app: The run did not end within' "$ORVALO_LOG"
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
