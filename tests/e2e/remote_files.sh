#!/usr/bin/env bash
# End-to-end run of the remote file browser against the test's own sshd on 127.0.0.1 (keys and
# configurations made in a temporary folder; the remote shell starts in a temporary "remote
# home"), with `ssh` typed into a real session:
#   - the browser under the session's row lists the remote home;
#   - "Download" in a file row's menu saves the file, byte for byte, into ~/Downloads;
#   - "Upload Files Here…" in the options menu sends a local file, byte for byte, into the
#     remote folder (a drag from another application cannot be made under Xvfb; the drop
#     handler itself is covered by the widget tests);
#   - double-clicking a folder row changes the remote shell's folder, and the tree follows;
#   - the application killed in the middle of a large download leaves nothing under the file's
#     name, and the next start removes the part that was written.
#
# Usage: remote_files.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# --- The loopback sshd ---
remote_home=$work/remote-home
mkdir -p "$remote_home/projects"
printf 'remote notes\nline two\n' >"$remote_home/notes.txt"
printf 'inside\n' >"$remote_home/projects/inner.txt"
head -c 150000000 /dev/urandom >"$remote_home/large.bin"
e2e_start_sshd "cd '$remote_home' && HOME='$remote_home' exec /bin/bash --noprofile --norc -i"


# --- The session ---
e2e_ssh_loopback

# The browser lists the remote home once the integration is set up.
wait_for 90 "the remote home in the tree" has_widget remote-tree-row "$remote_home/notes.txt"
wait_for 30 "the projects folder in the tree" has_widget remote-tree-row "$remote_home/projects"
e2e_screenshot remote_files

# Download: the second item of a file row's menu.
click_widget remote-tree-row "$remote_home/notes.txt" 3
wait_for 30 "the menu" popup_open
xdotool key Down Down Return
wait_for 60 "the download in ~/Downloads" same_file "$HOME/Downloads/notes.txt" "$remote_home/notes.txt"
wait_for 30 "the finished download row" state_has 'Downloaded · '

# Upload: "Upload Files Here…" in the options menu and the file dialog.
payload=$work/local/payload.bin
mkdir -p "$work/local"
head -c 150000 /dev/urandom >"$payload"
click_widget remote-tree-options ""
wait_for 30 "the menu" popup_open
xdotool key Down Down Return
dialog_open() { xdotool search --onlyvisible --name '^Upload to ' >/dev/null; }
wait_for 30 "the upload dialog" dialog_open
dialog=$(xdotool search --onlyvisible --name '^Upload to ' | head -n1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$payload"
xdotool key Return
wait_for 90 "the upload on the server" same_file "$remote_home/payload.bin" "$payload"
wait_for 30 "the finished upload row" state_has 'Uploaded · '
# The tree lists the folder again when asked.
click_widget remote-tree-refresh ""
wait_for 30 "the uploaded file in the tree" has_widget remote-tree-row "$remote_home/payload.bin"
e2e_screenshot remote_transfers

# Double-clicking a folder changes the remote shell's folder; the tree follows it.
click_widget remote-tree-row "$remote_home/projects" 1 2
wait_for 60 "the tree inside projects" has_widget remote-tree-row "$remote_home/projects/inner.txt"
xdotool type --delay 20 "pwd > '$work/remote-pwd.txt'"
xdotool key Return
remote_pwd_is() { [ "$(cat "$work/remote-pwd.txt" 2>/dev/null)" = "$remote_home/projects" ]; }
wait_for 60 "the remote shell in projects" remote_pwd_is
e2e_screenshot remote_files_projects

# Killed in the middle of a large download: nothing is left under the file's name, and the part
# written beside it goes at the next start.
click_widget remote-tree-up ""
wait_for 60 "the remote home again" has_widget remote-tree-row "$remote_home/large.bin"
click_widget remote-tree-row "$remote_home/large.bin" 3
wait_for 30 "the menu" popup_open
xdotool key Down Down Return
partial() { find "$HOME/Downloads" -maxdepth 1 -name '.quillora-download-*-large.bin' -size +1M | grep -q .; }
wait_for 120 "the download under way" partial
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ ! -e "$HOME/Downloads/large.bin" ] || fail "the killed download left a file under its name"
e2e_start_app
no_partial() { ! find "$HOME/Downloads" "$XDG_CACHE_HOME/Quillora" -name '.quillora-download-*' | grep -q .; }
wait_for 30 "the part of the killed download to go" no_partial
[ -z "$(find "$XDG_CACHE_HOME/Quillora/Transfers" -type f 2>/dev/null)" ] || fail "a download in progress was left in the transfers folder"
e2e_quit
e2e_pass
