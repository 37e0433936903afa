# The saver in hostile homes, as root and as nobody: a missing, foreign or
# file-shaped home, a missing, relative or dangling configuration folder, a
# settings file that links nowhere, to a folder or to another user's file. In
# each the run adds nothing to the tree but the allowed leaves (the configuration
# folder below a home of the user's own and the settings file there),
# a refused write says "Unable to write to <file>" in a box and the log, and the
# show still runs. A font folder without a cache makes the font configuration
# write one, which it would put below $HOME; and with no run-time folder Qt
# would make one in the shared temporary folder.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
source "$ORVALO_SOURCE_DIR/tests/saver/own_display.sh"
own_display 1024x768
command -v setpriv >/dev/null || { echo "skipped: no setpriv to run as nobody" >&2; exit 77; }

# Everything the runs may touch lies in $world, which nobody may enter; the
# program is copied where nobody can run it.
world=$E2E_TMP/world
mkdir -m 755 "$world"
chmod 711 "$E2E_TMP"
copy_program_for_user "$E2E_TMP/program"

# A font configuration with a font folder no cache knows yet: nobody, who may not
# write the system's cache, has the library write one of its own.
fresh_fonts() {
  local fonts=$E2E_TMP/fonts-$1
  mkdir -m 755 "$fonts"
  cp /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf "$fonts/"
  cat >"$fonts.conf" <<CONF
<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><include>/etc/fonts/fonts.conf</include><dir>$fonts</dir></fontconfig>
CONF
  chmod -R a+rX "$fonts" "$fonts.conf"
  echo "$fonts.conf"
}
nobody_uid=$(id -u nobody)
nobody_home=$(getent passwd nobody | cut -d: -f6)

# The runs' temporary folder, shared by all users as /tmp is: Qt would put a
# run-time folder of its own there.
shared_tmp=$E2E_TMP/tmp
mkdir -m 1777 "$shared_tmp"

tree() {
  {
    find "$world" -printf '%P %y %u\n'
    find "$shared_tmp" -mindepth 1 -printf 'tmp/%P %y %u\n'
  } | sort
}

# run_case NAME USER SETTINGS ALLOWED [VAR=VALUE...]: USER is root or nobody;
# SETTINGS is the settings file the run must name, "" when it has none; ALLOWED
# lists, one a line as tree() prints them, what the run may add ("" nothing: then
# the write must be refused).
run_case() {
  local name=$1 user=$2 settings=$3 allowed=$4
  shift 4
  local before after added log=$E2E_TMP/log-${#E2E_PIDS[@]} box
  local -a as=() fonts=()
  if [ "$user" != root ]; then
    as=(setpriv --reuid="$nobody_uid" --regid="$(id -g nobody)" --clear-groups)
    fonts=(FONTCONFIG_FILE="$(fresh_fonts ${#E2E_PIDS[@]})")
  fi
  before=$(tree)
  local home_there=0
  [ ! -e "$nobody_home" ] || home_there=1
  env -u HOME -u XDG_CONFIG_HOME -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME TMPDIR="$shared_tmp" \
    "${fonts[@]}" "$@" "${as[@]}" "$ORVALO" /S >"$log" 2>&1 &
  ORVALO_PID=$!
  ORVALO_LOG=$log
  E2E_PIDS+=("$ORVALO_PID")
  if [ -z "$allowed" ]; then
    box=$(wait_for_window "Orvalo Screensaver") || e2e_fail "$name: no error box"
    grep -qF "Unable to write to $settings" "$log" || e2e_fail "$name: the log does not name $settings"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH - 51)) $((Y + HEIGHT - 23)) click 1
  fi
  wait_for_window tessivar >/dev/null || e2e_fail "$name: no show"
  if [ -n "$allowed" ] && xdotool search --onlyvisible --name '^Orvalo Screensaver$' >/dev/null; then
    e2e_fail "$name: an error box where the write should succeed"
  fi
  kill -TERM "$ORVALO_PID"
  expect_exit_zero "$ORVALO_PID" 5
  after=$(tree)
  added=$(comm -13 <(echo "$before") <(echo "$after"))
  [ -z "$(comm -23 <(echo "$before") <(echo "$after"))" ] || e2e_fail "$name: something went missing"
  [ "$added" = "$allowed" ] ||
    e2e_fail "$name: the run added
$added
where only this was allowed:
$allowed"
  if [ "$home_there" = 0 ] && [ -e "$nobody_home" ]; then
    rm -rf "$nobody_home"
    e2e_fail "$name: $nobody_home was made"
  fi
  e2e_log "$name: ok"
}

cleanup_world() { chmod -R u+w "$world"; find "$world" -mindepth 1 -delete; }

mkdir -m 700 "$world/home"
# The lock of the settings file's writers goes at the end of the run.
config_leaf="home/.config d root
home/.config/orvalo23.ini f root"
run_case "an ordinary home" root "$world/home/.config/orvalo23.ini" "$config_leaf" \
  HOME="$world/home"
cleanup_world

run_case "a missing home" root "$world/nonexistent_home/.config/orvalo23.ini" "" \
  HOME="$world/nonexistent_home"
run_case "nobody without HOME" nobody "$nobody_home/.config/orvalo23.ini" ""
mkdir -m 1777 "$world/shared"
run_case "nobody with a missing home in a shared folder" nobody \
  "$world/shared/nohome/.config/orvalo23.ini" "" HOME="$world/shared/nohome"
mkdir -m 755 "$world/roothome"
run_case "nobody in root's home" nobody "$world/roothome/.config/orvalo23.ini" "" \
  HOME="$world/roothome"
echo x >"$world/file"
run_case "a file for a home" root "$world/file/.config/orvalo23.ini" "" HOME="$world/file"
cleanup_world

mkdir -m 700 "$world/home"
run_case "a configuration folder below a missing one" root "$world/gone/config/orvalo23.ini" "" \
  HOME="$world/home" XDG_CONFIG_HOME="$world/gone/config"
run_case "a relative configuration folder" root "$world/home/.config/orvalo23.ini" "$config_leaf" \
  HOME="$world/home" XDG_CONFIG_HOME=home/config
rm -rf "$world/home/.config"
ln -s "$world/gone/config" "$world/config"
run_case "a dangling link for the configuration folder" root "$world/config/orvalo23.ini" "" \
  HOME="$world/home" XDG_CONFIG_HOME="$world/config"
cleanup_world

mkdir -m 700 "$world/home" "$world/home/.config" "$world/elsewhere"
settings=$world/home/.config/orvalo23.ini
# The lock of the single-instance marker comes and goes with the run.
ln -s "$world/X/x.ini" "$settings"
run_case "a settings file linking into a missing folder" root "$settings" "" HOME="$world/home"
ln -sfn "$world/elsewhere/x.ini" "$settings"
run_case "a settings file linking to a missing file" root "$settings" "" HOME="$world/home"
ln -sfn "$world/elsewhere" "$settings"
run_case "a settings file linking to a folder" root "$settings" "" HOME="$world/home"
echo "[Options]" >"$world/theirs.ini"
chown nobody "$world/theirs.ini"
ln -sfn "$world/theirs.ini" "$settings"
run_case "a settings file linking to another user's file" root "$settings" "" HOME="$world/home"
[ "$(cat "$world/theirs.ini")" = "[Options]" ] || e2e_fail "another user's file was written"
echo "ok"
