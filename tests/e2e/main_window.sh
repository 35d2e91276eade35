#!/usr/bin/env bash
# End-to-end run of the real application on an X server (run it under xvfb-run):
#   - a private HOME and XDG folders;
#   - two sessions opened with the New Session chord, then "echo hi" and "exit 3" typed into
#     the last one (the shell writes the first to its history);
#   - sessions.json, the window title and the window's state (written by a second launch
#     with --write-ui-state) show three sessions and the exit banner of the ended shell;
#   - a plain second launch exits 0 and gives the running window the keyboard focus;
#   - the desktop entry's command with a folder opens a session there in the running copy;
#   - the Quit chord ends the application with status 0, the session list written.
#
# Usage: main_window.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

state_shows_exit() {
  write_state &&
    grep -q '"id" : "session-exit-banner"' "$state" &&
    grep -q '"id" : "session-exit-restart-button"' "$state" &&
    grep -q '"toolTip" : "The shell exited with code 3."' "$state"
}

e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"

# Two sessions with the New Session chord.
xdotool key --clearmodifiers ctrl+shift+t
wait_for 30 "the second session" has_sessions 2
xdotool key --clearmodifiers ctrl+shift+t
wait_for 30 "the third session" has_sessions 3
wait_for 30 "the third session's title" window_title_is "Terminal 3"
grep -q '"name" : "Terminal 2"' "$sessions" || fail "Terminal 2 missing from sessions.json"
selected=$(sed -n 's/.*"selectedSessionID" : "\(.*\)".*/\1/p' "$sessions")
grep -B3 '"name" : "Terminal 3"' "$sessions" | grep -q "\"id\" : \"$selected\"" ||
  fail "the saved selection is not Terminal 3"

# Commands into the selected session; the shell's exit status shows in its row and banner.
xdotool type --delay 40 'echo hi'
xdotool key Return
xdotool type --delay 40 'exit 3'
xdotool key Return
wait_for 60 "the exit banner of the ended shell" state_shows_exit
grep -q '"text" : "Exited"' "$state" || fail "no Exited badge"
# The typed command reached the shell, which wrote it to the shared history.
grep -q ';echo hi$' "$XDG_DATA_HOME/Quillora/history/zsh_history" || fail "echo hi is not in the shell's history"
# A non-zero exit keeps the session with its banner.
has_sessions 3 || fail "the ended session was removed"

# A plain second launch brings the running window forward.
pointer_window() { eval "$(xdotool getmouselocation --shell)"; echo "$WINDOW"; }
xdotool mousemove 1270 890
root=$(pointer_window)
[ "$root" != "$window" ] || fail "no room outside the window to move the focus to"
xdotool windowfocus "$root" 2>/dev/null || true
if focus_is "$window"; then fail "the focus did not move away from the window"; fi
"$app" || fail "the second launch exited with status $?"
wait_for 30 "the window to come forward" focus_is "$window"

# The desktop entry's command (a file manager's "Open With" on a folder) run as a second
# launch: the running copy opens a new session in that folder and selects it.
entry=${QUILLORA_RESOURCES:-$(dirname "$0")/../../resources}/quillora.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
project="$HOME/My Project"
mkdir -p "$project"
read -r -a words <<<"$(sed -n 's/^Exec=//p' "$entry")"
[ "${words[0]}" = quillora ] || fail "the desktop entry does not run quillora: ${words[*]}"
command=("$app")
for word in "${words[@]:1}"; do
  if [ "$word" = %F ]; then command+=("$project"); else command+=("$word"); fi
done
"${command[@]}" || fail "the folder launch exited with status $?"
wait_for 30 "the session of the opened folder" has_sessions 4
wait_for 30 "the opened folder's title" window_title_is "Terminal 4"
grep -q "\"currentDirectoryPath\" : \"$project\"" "$sessions" || fail "no session in $project"
# A path that names no folder opens nothing: that launch says so and exits 1.
status=0
"$app" --open-folder "$work/missing" 2>"$work/refused.txt" || status=$?
[ "$status" -eq 1 ] || fail "the launch with a missing folder exited with status $status"
grep -q "Quillora can only open folders." "$work/refused.txt" || fail "no refusal for a missing folder"
wait_for 30 "the window state" write_state
has_sessions 4 || fail "a missing folder opened a session"

# Quit: no job runs in the idle shells, so nothing asks.
e2e_quit
has_sessions 4 || fail "sessions.json lost sessions on quit"

e2e_pass
