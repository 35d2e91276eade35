#!/usr/bin/env bash
# End-to-end run of large uploads through the remote file browser, against the test's own sshd on
# 127.0.0.1 with `ssh` typed into a real session:
#   - "Upload Files Here…" sends files of 50 and 200 megabytes (the sizes in UPLOAD_MB, when set)
#     byte for byte, and the transfer row shows each one's progress on the way;
#   - the connection is killed on the server side in the middle of a second upload: the local
#     shell is left untouched (no line of the upload ran there, none is in its history, the
#     session kept its name) and still answers.
#
# Usage: remote_uploads.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
upload_sizes=${UPLOAD_MB:-50 200}

# --- The loopback sshd ---
remote_home=$work/remote-home
mkdir -p "$remote_home"
e2e_start_sshd "cd '$remote_home' && HOME='$remote_home' exec /bin/bash --noprofile --norc -i"

terminal_text() { jq -r '[.widgets[] | select(.class == "ObservableTerminalView") | .text] | join("\n")' "$state"; }
terminal_shows() { write_state && terminal_text | grep -qF -- "$1"; }
# The progress bar of the running transfer shows a share between 1 % and 99 %.
upload_in_progress() {
  write_state && jq -e '[.widgets[] | select(.id == "remote-transfer-progress") | .text
    | select(test("^[1-9][0-9]?%$"))] | length > 0' "$state" >/dev/null
}
# upload FILE: "Upload Files Here…" in the options menu, FILE typed into the file dialog.
upload() {
  click_widget remote-tree-options ""
  wait_for 30 "the menu" popup_open
  xdotool key Down Down Return
  dialog_open() { xdotool search --onlyvisible --name '^Upload to ' >/dev/null; }
  wait_for 30 "the upload dialog" dialog_open
  local dialog
  dialog=$(xdotool search --onlyvisible --name '^Upload to ' | head -n1)
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  # The main window has the keys again once the dialog is gone.
  wait_for 30 "the upload dialog to close" dialog_closed
  xdotool windowfocus --sync "$window"
}
dialog_closed() { ! xdotool search --onlyvisible --name '^Upload to ' >/dev/null; }

# --- The session ---
e2e_ssh_loopback
wait_for 90 "the file browser" has_widget remote-tree-options
client_pid() { pgrep -f -x "$command" | head -n1; }
wait_for 30 "the ssh client" client_pid
wait_for 30 "the remote session's name" state_has '"text" : "loopback"'

# Large uploads arrive whole, with progress on the way.
mkdir -p "$work/local"
for mb in $upload_sizes; do
  payload=$work/local/large-$mb.bin
  head -c $((mb * 1000 * 1000)) /dev/urandom >"$payload"
  upload "$payload"
  wait_for 120 "the progress of $mb MB" upload_in_progress
  [ "$mb" != 50 ] || e2e_screenshot remote_upload_progress
  wait_for 600 "$mb MB on the server" same_file "$remote_home/large-$mb.bin" "$payload"
  wait_for 60 "the finished upload row of $mb MB" state_has "Uploaded · $mb MB"
  [ -n "$(client_pid)" ] || fail "the ssh connection ended during the upload of $mb MB"
  rm -f "$payload" "$remote_home/large-$mb.bin"
done

# The connection dies in the middle of the next upload: the server's side of it is killed.
second=$work/local/second.bin
head -c $((50 * 1000 * 1000)) /dev/urandom >"$second"
upload "$second"
wait_for 120 "the second upload's progress" upload_in_progress
connection=$(pgrep -P "$sshd_pid" | head -n1)
[ -n "$connection" ] || fail "no connection process under the test's sshd"
kill -KILL "$connection"
client_gone() { [ -z "$(client_pid)" ]; }
wait_for 60 "the ssh client to end" client_gone
wait_for 60 "the reconnect banner" state_has '"id" : "remote-reconnect-banner"'

# The local shell runs what is typed now, and nothing of the upload ran there before it.
xdotool type --delay 20 'echo local-$((6*7))'
xdotool key Return
wait_for 60 "the local shell's answer" terminal_shows "local-42"
history_file=$XDG_DATA_HOME/Quillora/history/zsh_history
wait_for 30 "the local history" grep -qF "echo local-" "$history_file"
if grep -aqE '[A-Za-z0-9+/]{40}' "$history_file"; then
  fail "upload data in the local history: $(grep -aE '[A-Za-z0-9+/]{40}' "$history_file" | head -n3)"
fi
write_state
if terminal_text | grep -qE 'command not found|no such file or directory|[A-Za-z0-9+/]{60}'; then
  fail "upload data reached the local shell: $(terminal_text | tail -n 8)"
fi
session_name() { jq -r '.sessions[0].name // .[0].name // empty' "$sessions" 2>/dev/null; }
name=$(session_name)
[ -n "$name" ] || fail "no session name in $sessions"
if grep -qE '[A-Za-z0-9+/]{20}' <<<"$name"; then fail "the session took the name of upload data: $name"; fi
[ ! -e "$remote_home/second.bin" ] || fail "the broken upload replaced the remote file"
settled_screenshot remote_upload_disconnected

e2e_quit
e2e_pass
