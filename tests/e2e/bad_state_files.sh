#!/usr/bin/env bash
# End-to-end: the real application started on state files that once cost the user their
# settings or the start-up itself:
#   - a garbage defaults.json is moved aside whole (defaults.json.corrupt-<stamp>) instead of
#     being silently replaced;
#   - a sessions.json whose one session has a 5 MiB name starts at once, and the name is cut to
#     the rename field's 32767 characters when the list is written again;
#   - the leftover temporary file of an interrupted write is removed, and the session list is
#     written 0600 whatever the umask;
#   - in the session, `env` shows no QUILLORA_OSC_NONCE, nor does the shell's own start
#     environment in /proc (the nonce came on a descriptor);
#   - 200 silent connections to the single-instance socket neither stop a second launch from
#     reaching the running copy nor keep their descriptors: the application holds at most a few.
#
# Usage: bad_state_files.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
umask 022

defaults=$XDG_CONFIG_HOME/Quillora/defaults.json
printf '{"values": {"terminalFontSize": {"type": "double", "va' >"$defaults"
python3 - "$sessions" <<'PY'
import json, sys
record = {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "n" * (5 << 20), "currentDirectoryPath": "/",
          "sortIndex": 0}
open(sys.argv[1], "w").write(json.dumps({"selectedSessionID": record["id"], "sessions": [record]}, separators=(", ", " : ")))
PY
leftover=$XDG_DATA_HOME/Quillora/.sessions.json.Xy12Zq
echo '{"partial' >"$leftover"
touch -d '1 hour ago' "$leftover"

e2e_start_app
wait_for 30 "the window state" write_state
[ ! -e "$leftover" ] || fail "the leftover temporary file is still there"
ls "$XDG_CONFIG_HOME/Quillora/" | grep -q '^defaults\.json\.corrupt-' || fail "defaults.json was not moved aside"
grep -q '"va$' "$XDG_CONFIG_HOME"/Quillora/defaults.json.corrupt-* || fail "the moved-aside file lost its content"

# The session's environment.
xdotool type --delay 30 'env > ~/session-env.txt; tr "\0" "\n" < /proc/$$/environ > ~/shell-environ.txt; echo done > ~/env-written'
xdotool key Return
wait_for 30 "the environment dump" test -s "$HOME/env-written"
grep -q '^TERM=xterm-256color$' "$HOME/session-env.txt" || fail "env did not run in the session"
if grep -q 'QUILLORA_OSC_NONCE' "$HOME/session-env.txt"; then fail "the nonce is in the session's environment"; fi
grep -q '^QUILLORA_OSC_NONCE_FD=3$' "$HOME/shell-environ.txt" || fail "no start environment of the shell"
if grep -q '^QUILLORA_OSC_NONCE=' "$HOME/shell-environ.txt"; then fail "the nonce is in the shell's start environment"; fi

# Silent connections to the single-instance socket.
socket=$(ls "$XDG_RUNTIME_DIR"/quillora-*.sock)
python3 - "$socket" "$work/silent.pid" <<'PY' &
import os, socket, sys, time
held = []
for _ in range(200):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    held.append(s)
open(sys.argv[2], "w").write(str(os.getpid()))
time.sleep(120)
PY
e2e_track $!
wait_for 30 "the silent connections" test -s "$work/silent.pid"
open_sockets() { ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -c 'socket:' || true; }
few_sockets() { [ "$(open_sockets)" -lt 60 ]; }
wait_for 30 "the application to drop the silent connections" few_sockets
"$app" || fail "a second launch failed beside the silent connections"
wait_for 30 "the window state beside the silent connections" write_state

e2e_quit
name_length=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["sessions"][0]["name"]))' "$sessions")
[ "$name_length" -eq 32767 ] || fail "the stored name has $name_length characters"
mode=$(stat -c %a "$sessions")
[ "$mode" = 600 ] || fail "sessions.json has mode $mode"
e2e_pass
