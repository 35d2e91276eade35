#!/usr/bin/env bash
# End-to-end run of "Edit Locally" in the remote file browser with a text editor that needs a
# terminal ($EDITOR, as vim would be), against the test's own sshd on 127.0.0.1:
#   - the editor runs in a new session of the application, on a terminal of its own;
#   - back in the ssh session, the notice of the changed copy shows the file's whole name and is
#     in view, above the Activity panel, though the remote folder's listing is longer than the
#     sidebar;
#   - its Upload writes the copy back over the remote file.
#
# Usage: remote_edit.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# --- The loopback sshd, with a folder longer than the sidebar ---
remote_home=$work/remote-home
mkdir -p "$remote_home"
name=editable-settings-of-the-web-frontend.conf
printf 'listen 80;\n' >"$remote_home/$name"
for i in $(seq -w 1 40); do : >"$remote_home/file-$i.txt"; done
e2e_start_sshd "cd '$remote_home' && HOME='$remote_home' exec /bin/bash --noprofile --norc -i"

# The editor stand-in notes whether it has a terminal, then adds a line to the file.
mkdir -p "$work/bin"
cat >"$work/bin/terminal-editor" <<'EDITOR'
#!/bin/sh
if [ -t 0 ] && [ -t 1 ]; then echo "terminal $(tty)" >"$EDITOR_MARKER"; else echo "no terminal" >"$EDITOR_MARKER"; fi
printf 'listen 443;\n' >>"$1"
EDITOR
chmod +x "$work/bin/terminal-editor"
unset VISUAL
export EDITOR=$work/bin/terminal-editor EDITOR_MARKER=$work/editor-ran


# --- The session ---
e2e_ssh_loopback
wait_for 90 "the file in the tree" has_widget remote-tree-row "$remote_home/$name"

# "Edit Locally" is the third item of a file row's menu.
click_widget remote-tree-row "$remote_home/$name" 3
wait_for 30 "the menu" popup_open
xdotool key Down Down Down Return
wait_for 60 "the editor" test -s "$EDITOR_MARKER"
grep -q '^terminal /dev/pts/' "$EDITOR_MARKER" || fail "the editor ran without a terminal: $(cat "$EDITOR_MARKER")"
wait_for 30 "the editor's session" has_sessions 2

# Back in the ssh session, the changed copy is reported with its whole name, in view above the
# Activity panel.
click_widget sidebar-session-name loopback
wait_for 60 "the changed-copy notice" has_widget remote-edited-name "$name changed"
# It is brought into view once it is laid out: wait for the list to have scrolled to it.
notice_in_view() {
  write_state || return 1
  notice=$(widget_json remote-edited-file)
  list=$(widget_json sidebar-sessions)
  footer=$(widget_json sidebar-metrics-footer)
  [ -n "$notice" ] && [ -n "$list" ] || return 1
  [ "$(jq '.y + .height' <<<"$notice")" -le "$(jq '.y + .height' <<<"$list")" ] && [ "$(jq .y <<<"$notice")" -ge "$(jq .y <<<"$list")" ]
}
wait_for 30 "the notice in the list's view" notice_in_view
[ "$(jq '.y + .height' <<<"$notice")" -le "$(jq .y <<<"$footer")" ] || fail "the notice lies under the Activity panel: $notice / $footer"
e2e_screenshot remote_edit_changed

# Upload writes the copy back.
click_widget remote-edited-upload
saved() { [ "$(cat "$remote_home/$name")" = "$(printf 'listen 80;\nlisten 443;')" ]; }
wait_for 60 "the copy on the server" saved
gone() { write_state && [ -z "$(widget_json remote-edited-file)" ]; }
wait_for 30 "the notice to go" gone

# The connection ends before the application quits, so no question about running jobs comes.
kill -TERM "$(pgrep -f -x "$command" | head -n1)"
client_gone() { ! pgrep -f -x "$command" >/dev/null; }
wait_for 30 "the ssh client to end" client_gone
xdotool windowfocus --sync "$window"
e2e_quit
e2e_pass
