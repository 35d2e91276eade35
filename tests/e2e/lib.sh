# Shared helpers of the end-to-end tests. Source it from a test script run under xvfb-run:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_setup "$1"          # APP path; makes a private HOME, XDG folders and $work
#   e2e_start_app           # starts the application, waits for its window ($window, $app_pid)
#   xdotool type ...; wait_for 30 "what" some_check; write_state; grep ... "$state"
#   e2e_quit                # quits by chord and checks the exit status
#   e2e_pass
#
# Every wait polls for a real event with a generous limit; nothing sleeps to time a rule.
# Everything started here is stopped by pid when the script exits.

e2e_setup() {
  app=$1
  [ -x "$app" ] || { echo "not an executable: $app" >&2; exit 2; }
  [ -n "${DISPLAY:-}" ] || { echo "no X display; run under xvfb-run" >&2; exit 2; }
  # The tests around it may ask for the offscreen platform; these need the X server.
  export QT_QPA_PLATFORM=xcb
  # The system's programs first: the Python of the set-up script's packages (python3-numpy),
  # not one that a version manager's shims put ahead of it.
  export PATH="/usr/bin:/bin:$PATH"
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-e2e-XXXXXX")
  app_pid=""
  e2e_pids=()
  trap e2e_cleanup EXIT
  exec {e2e_stderr}>&2
  export HOME=$work/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_CONFIG_HOME/Quillora" "$XDG_DATA_HOME/Quillora" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
    "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  sessions=$XDG_DATA_HOME/Quillora/sessions.json
  state=$work/state.json
}

# e2e_track PID: stops PID (and waits for it) when the script exits.
e2e_track() { e2e_pids+=("$1"); }

e2e_cleanup() {
  local pid
  if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  for pid in "${e2e_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

fail() {
  # The test's own standard error: a check that fails inside a wait runs with its output
  # silenced, yet its reason must reach the log.
  exec 2>&"${e2e_stderr:-2}"
  echo "FAIL: $*" >&2
  # QUILLORA_E2E_FAILSHOT=FILE.png keeps a picture of the screen as it was.
  [ -n "${QUILLORA_E2E_FAILSHOT:-}" ] && import -window root "$QUILLORA_E2E_FAILSHOT" 2>/dev/null
  echo "--- application output" >&2
  cat "$work/app.log" >&2 || true
  [ -f "$state" ] && { echo "--- last window state" >&2; cat "$state" >&2; }
  exit 1
}

# Every limit a test names (wait_for, poll, e2e_deadline) is multiplied by
# QUILLORA_E2E_PATIENCE, 4 unless set: a limit only decides how long a test waits before it
# reports a failure, so it is set for a busy machine several times slower than the one the test
# was written on. A passing test never waits for a limit.
e2e_patience=${QUILLORA_E2E_PATIENCE:-4}

# e2e_deadline SECONDS: the value of $SECONDS at which a wait of SECONDS (times the patience)
# gives up.
e2e_deadline() { echo $((SECONDS + $1 * e2e_patience)); }

# poll SECONDS COMMAND...: polls COMMAND until it succeeds; fails (returns 1) when it has not
# within SECONDS. For a wait inside a check that wait_for polls: the outer wait tries again.
poll() {
  local deadline
  deadline=$(e2e_deadline "$1")
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds; the test fails when
# it has not within SECONDS.
wait_for() {
  local limit=$1 what=$2
  shift 2
  poll "$limit" "$@" || fail "timed out waiting for $what"
}

session_count() { [ -f "$sessions" ] && grep -c '"name" :' "$sessions" || echo 0; }
has_sessions() { [ "$(session_count)" -eq "$1" ]; }
window_title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# The window state as a second launch reports it (the diagnostic --write-ui-state option).
write_state() {
  rm -f "$state"
  "$app" --write-ui-state "$state" || return 1
  [ -f "$state" ]
}
# state_has TEXT: the window state holds TEXT (a fixed string), e.g. '"id" : "session-exit-banner"'.
state_has() { write_state && grep -qF -- "$1" "$state"; }

# popup_open: a menu or other popup has the keyboard (keys sent now go to it).
popup_open() { write_state && grep -q '"popup" : "[^"]' "$state"; }

# widget_has ID TEXT: the last window state (in any window) holds a widget ID whose text is TEXT.
widget_has() {
  python3 - "$state" "$1" "$2" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
windows = [state] + state.get("windows", [])
sys.exit(0 if any(w.get("id") == sys.argv[2] and w.get("text") == sys.argv[3]
                  for window in windows for w in window.get("widgets", [])) else 1)
PY
}

# widget_json ID [TEXT]: the first widget of the last window state with that id (and text).
widget_json() {
  jq -c --arg id "$1" --arg text "${2-}" \
    'first(.widgets[] | select(.id == $id and ($text == "" or .text == $text)))' "$state"
}
# widget_center ID [TEXT]: "X Y" of its centre in the window.
widget_center() { widget_json "$@" | jq -r '"\(.x + (.width / 2 | floor)) \(.y + (.height / 2 | floor))"'; }
has_widget() { write_state && [ -n "$(widget_json "$@")" ]; }
# widget_still ID [TEXT]: the widget is shown, at the same place in two window states in a row
# (a banner that slides in or a list that scrolls to it has stopped moving).
widget_still() {
  local before
  write_state && before=$(widget_json "$@") && [ -n "$before" ] || return 1
  write_state && [ "$(widget_json "$@")" = "$before" ]
}
# click_widget ID [TEXT] [BUTTON] [REPEAT]: clicks the centre of the widget once it stands still.
click_widget() {
  local button=${3:-1} repeat=${4:-1}
  wait_for 30 "$1 ${2-} to stand still" widget_still "$1" "${2-}"
  read -r x y <<<"$(widget_center "$1" "${2-}")"
  [ -n "$x" ] && [ "$x" != null ] || fail "no widget $1 ${2-}"
  xdotool mousemove --window "$window" "$x" "$y" click --repeat "$repeat" --delay 80 "$button"
}
# click_until LIMIT WHAT ID COMMAND...: clicks widget ID until COMMAND succeeds, and clicks it
# again when a click brought nothing for a while: on a starved machine, now and then a click
# on a widget that two snapshots showed standing still comes to nothing. Only for a click whose
# second copy does no harm. Fails after LIMIT seconds.
click_until() {
  local limit=$1 what=$2 id=$3 deadline
  shift 3
  deadline=$(e2e_deadline "$limit")
  click_widget "$id"
  until poll 5 "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    echo "clicking $id again: still waiting for $what" >&2
    click_widget "$id"
  done
}
# same_file A B: A exists and holds what B holds.
same_file() { [ -f "$1" ] && cmp -s "$1" "$2"; }

find_window() { window=$(xdotool search --onlyvisible --classname '^quillora$' | head -n1) && [ -n "$window" ]; }

# e2e_start_app [ARGS...]: starts the application and waits for its window and first session.
e2e_start_app() {
  "$app" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  wait_for 60 "the main window" find_window
  wait_for 60 "the first session in sessions.json" has_sessions 1
  # Keys go to the focused window; there may be no window manager to give it the focus.
  xdotool windowfocus --sync "$window"
}

# e2e_ssh_loopback: starts the application and, in its first session, an ssh to the test's own
# sshd (e2e_start_sshd); sets $command to the line typed.
e2e_ssh_loopback() {
  e2e_start_app
  wait_for 30 "the first title" window_title_is "Terminal 1"
  wait_for 60 "the local shell" pgrep -P "$app_pid" zsh
  command="ssh -F $keys/ssh_config loopback"
  xdotool type --delay 20 "$command"
  xdotool key Return
}

# e2e_quit: the Quit chord ends the application with status 0.
e2e_quit() {
  xdotool key --clearmodifiers ctrl+shift+q
  local deadline status=0
  deadline=$(e2e_deadline 60)
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the application did not quit"
    sleep 0.2
  done
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the application exited with status $status"
}

# e2e_window_shot FILE [WINDOW]: a picture of the window (default the main one). It is cut out
# of the root window: `import -window ID` grabs the X server and waits for an event that a
# window drawn with OpenGL may never get while the server is grabbed.
e2e_window_shot() {
  local geometry
  if [ "${2:-}" = root ]; then
    import -window root "$1"
    return
  fi
  geometry=$(xwininfo -id "${2:-$window}" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {printf "%dx%d+%d+%d", w, h, x, y}')
  import -window root -crop "$geometry" +repage "$1"
}

# e2e_screenshot NAME: the main window as docs/screenshots/NAME.png when QUILLORA_SCREENSHOTS
# names the output folder (ImageMagick's import); nothing otherwise.
e2e_screenshot() {
  [ -n "${QUILLORA_SCREENSHOTS:-}" ] || return 0
  mkdir -p "$QUILLORA_SCREENSHOTS"
  e2e_window_shot "$QUILLORA_SCREENSHOTS/$1.png" "${2:-$window}"
}

# settled_screenshot NAME: e2e_screenshot once the window stops changing (a panel that fades
# in is drawn completely): two captures in a row with no differing pixel.
settled_screenshot() {
  [ -n "${QUILLORA_SCREENSHOTS:-}" ] || return 0
  local previous="$work/settle-a.png" current="$work/settle-b.png" i
  import -window "$window" "$previous"
  for i in $(seq 1 50); do
    import -window "$window" "$current"
    if [ "$(compare -metric AE "$previous" "$current" null: 2>&1 || true)" = 0 ]; then break; fi
    mv "$current" "$previous"
  done
  e2e_screenshot "$1"
}

# e2e_start_sshd COMMAND: an sshd of the test's own on 127.0.0.1 at a free port, with host and
# user keys made in $work/sshd, accepting only this user's new key and running COMMAND as the
# login shell. Sets $keys, $port and $user; $keys/ssh_config names it "loopback" for
# `ssh -F "$keys/ssh_config" loopback`. Stopped by pid when the script ends.
e2e_start_sshd() {
  command -v /usr/sbin/sshd >/dev/null || { echo "SKIP: sshd is not installed"; exit 0; }
  keys=$work/sshd
  mkdir -p "$keys"
  [ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -C loopback-host -f "$keys/host_key"
  ssh-keygen -q -t ed25519 -N '' -C loopback-user -f "$keys/user_key"
  cp "$keys/user_key.pub" "$keys/authorized_keys"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  user=$(id -un)
  cat >"$keys/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $keys/host_key
PidFile none
AuthorizedKeysFile $keys/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
AllowUsers $user
PasswordAuthentication no
KbdInteractiveAuthentication no
PrintMotd no
PrintLastLog no
ForceCommand $1
CONFIG
  cat >"$keys/ssh_config" <<CONFIG
Host loopback
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  LogLevel ERROR
CONFIG
  echo "[127.0.0.1]:$port $(cat "$keys/host_key.pub")" >"$keys/known_hosts"
  chmod 600 "$keys"/*
  /usr/sbin/sshd -D -e -f "$keys/sshd_config" 2>"$keys/sshd.log" &
  sshd_pid=$!
  e2e_track "$sshd_pid"
  wait_for 30 "sshd to listen" grep -q "Server listening" "$keys/sshd.log"
}

e2e_pass() { echo "1 passed, 0 failed"; }
