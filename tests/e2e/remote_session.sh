#!/usr/bin/env bash
# End-to-end run of a remote session: the test's own sshd on 127.0.0.1 (keys and
# configurations made in a temporary folder), `ssh` typed into a real session:
#   - the session is recognised: its sidebar row shows the connection's name and the remote
#     shell's folder, which only the installed integration reports;
#   - the remote shell is stopped: a typed key gets no answer and after 8 s the session shows
#     the unresponsive banner, which goes when output returns;
#   - the ssh client is told to quit (SIGTERM, so it reports "Killed by signal 15." and exits
#     with 255): the reconnect banner shows "The connection ended unexpectedly.";
#   - Reconnect (Ctrl+Alt+Shift+R, the banner button's command) types the connection's command
#     again and the session is remote once more.
#
# Usage: remote_session.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# --- The loopback sshd ---
e2e_start_sshd "exec /bin/bash --noprofile --norc -i"

# --- The session ---
e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"
# Wait for the local prompt before typing.
wait_for 60 "the local shell" pgrep -P "$app_pid" zsh
command="ssh -F $keys/ssh_config loopback"
xdotool type --delay 20 "$command"
xdotool key Return

client_pid() { pgrep -f -x "$command" | head -n1; }
wait_for 60 "the ssh client" client_pid
# The sidebar row names the connection and shows the remote folder.
row_is_remote() { write_state && grep -qF '"text" : "loopback:' "$state" && grep -qF '"text" : "loopback"' "$state"; }
wait_for 60 "the remote session in the sidebar row" row_is_remote
e2e_screenshot remote_session

# A server that stops answering: the remote shell (a descendant of this test's sshd) is stopped,
# a typed key gets no echo, and after 8 seconds the session warns; output clears the warning.
descendants() { local p; for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done; }
remote_shell() {
  local p
  for p in $(descendants "$sshd_pid"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = bash ] && { echo "$p"; return 0; }
  done
  return 1
}
shell_pid=$(remote_shell) || fail "no remote shell under the test's sshd"
# Stopped while it still runs its prompt's commands, the shell would leave its terminal echoing
# and the kernel would answer the key itself: stop it once it reads a line (echo turned off).
reads_a_line() { stty -a -F "/proc/$shell_pid/fd/0" 2>/dev/null | grep -qw -- -echo; }
wait_for 30 "the remote shell to read a line" reads_a_line
kill -STOP "$shell_pid"
xdotool type --delay 20 'x'
wait_for 60 "the unresponsive banner" state_has '"id" : "remote-unresponsive-banner"'
grep -qF '"id" : "remote-disconnect-button"' "$state" || fail "no Disconnect button on the unresponsive banner"
e2e_screenshot remote_session_unresponsive
kill -CONT "$shell_pid"
no_unresponsive_banner() { write_state && ! grep -qF '"id" : "remote-unresponsive-banner"' "$state"; }
wait_for 60 "the unresponsive banner to go" no_unresponsive_banner
xdotool key BackSpace

# The client quits with its own error status: the banner explains it.
kill -TERM "$(client_pid)"
wait_for 60 "the reconnect banner" state_has '"id" : "remote-reconnect-banner"'
grep -qF 'The connection ended unexpectedly.' "$state" || fail "the reconnect banner gives no reason"
e2e_screenshot remote_session_ended

# Reconnect (the banner's button and the Session menu share the command and its chord)
# types the same command again.
grep -qF '"id" : "remote-reconnect-button"' "$state" || fail "no Reconnect button"
xdotool key --clearmodifiers ctrl+alt+shift+r
wait_for 60 "the ssh client again" client_pid
wait_for 60 "the remote session in the sidebar row again" row_is_remote

kill -TERM "$(client_pid)"
e2e_quit
e2e_pass
