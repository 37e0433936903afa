# The X server's own screen saver, set to 3 s: it does not come on while the
# show runs on its own, and it comes on again after its timeout once the show
# has ended or died. In a host's window the show suspends nothing.
#   e2e_server_saver.sh STATE_TOOL
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"
state_tool=${1:?the screen-saver state tool}

saver_state() { "$state_tool"; }

# Waits up to $2 seconds for the server's saver state to become $1.
wait_for_state() {
  local want=$1 timeout=$2
  local deadline=$(($(now_ms) + timeout * 1000))
  while [ "$(now_ms)" -lt $deadline ]; do
    [ "$(saver_state)" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "the server's saver never became '$want' within ${timeout}s (it is '$(saver_state)')"
}

# Asserts for $1 seconds that the saver state stays "off" and process $2 runs.
expect_off_for() {
  local deadline=$(($(now_ms) + $1 * 1000)) state
  while [ "$(now_ms)" -lt $deadline ]; do
    state=$(saver_state)
    [ "$state" = off ] || e2e_fail "the server's saver is '$state' during the show"
    kill -0 "$2" 2>/dev/null || e2e_fail "the show ended by itself"
    sleep 0.2
  done
}

convert -size 100x80 xc:'#0000FF' "$E2E_TMP/blue.jpg"
PICTURES=("$E2E_TMP/blue.jpg")
write_listing

xset s 3 0
# The server blanks by itself after 3 s of no input.
wait_for_state on 20
xset s reset
wait_for_state off 10

# On its own the show holds the server's saver off for as long as it runs.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
expect_off_for 8 "$ORVALO_PID"
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
wait_for_state on 20

# A show that comes up while the server's saver is on ends it and holds it off.
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
wait_for_state off 10
expect_off_for 4 "$ORVALO_PID"
kill -TERM "$ORVALO_PID"
expect_exit_zero "$ORVALO_PID" 3
wait_for_state on 20

# A show that dies leaves nothing suspended: the server takes it back itself.
xset s reset
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"
expect_off_for 4 "$ORVALO_PID"
kill -KILL "$ORVALO_PID"
wait_exit "$ORVALO_PID" 3 || e2e_fail "the show outlived SIGKILL"
wait_for_state on 20

# In a host's window the host is the screen saver: nothing is held off.
xset s reset
xmessage -geometry 400x300+100+100 -name orvalohost orvalohost >/dev/null 2>&1 &
E2E_PIDS+=($!)
host=$(wait_for_window orvalohost) || e2e_fail "no host window"
XSCREENSAVER_WINDOW=$host start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window in the host's window"
wait_for_state on 20
kill -0 "$ORVALO_PID" || e2e_fail "the show in the host's window ended by itself"
kill -TERM "$ORVALO_PID"
expect_exit_zero "$ORVALO_PID" 3
echo ok
