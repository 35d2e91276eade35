#!/usr/bin/env bash
# End-to-end run of a remote session: the test's own sshd on 127.0.0.1 (keys and
# configurations made in a temporary folder), `ssh` typed into a real session:
#   - the session is recognised: its sidebar row shows the connection's name and the remote
#     shell's folder, which only the installed integration reports;
#   - the remote shell is stopped: a typed key gets no answer and after 8 s the session shows
#     the unresponsive banner, which goes when output returns;
#   - the server's side of the connection is killed: the reconnect banner shows "The server
#     closed the connection.";
#   - Reconnect (Ctrl+Alt+Shift+R, the banner button's command) types the connection's command
#     again and the session is remote once more;
#   - the server stops answering again and the user presses Disconnect: the banner says the user
#     ended the connection, though the first connection's "closed by remote host" is still on
#     the screen above.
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
command="ssh -F $keys/ssh_config -o LogLevel=INFO loopback"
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
# The newest bash under the test's sshd (an earlier connection's may not be gone yet).
remote_shell() {
  local p found=""
  for p in $(descendants "$sshd_pid"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = bash ] && found=$p
  done
  [ -n "$found" ] && echo "$found"
}
# The server stops answering (its shell is stopped once it reads a line, echo off) and a typed
# key gets no answer; stopped while it still runs its prompt's commands, the shell would leave
# its terminal echoing and the kernel would answer the key itself.
stop_remote_shell() {
  shell_pid=$(remote_shell) || fail "no remote shell under the test's sshd"
  reads_a_line() { stty -a -F "/proc/$shell_pid/fd/0" 2>/dev/null | grep -qw -- -echo; }
  is_stopped() { [ "$(sed 's/.*) //' "/proc/$shell_pid/stat" | cut -d' ' -f1)" = T ]; }
  # The application may have sent the shell a line of its own (the file browser's listing)
  # just then: a shell stopped after it took that line runs it with echo on. It goes on and
  # is stopped again at a later read.
  stopped_reading_a_line() {
    reads_a_line || return 1
    kill -STOP "$shell_pid"
    poll 30 is_stopped || return 1
    reads_a_line && return 0
    kill -CONT "$shell_pid"
    return 1
  }
  wait_for 30 "the remote shell to be stopped while it reads a line" stopped_reading_a_line
  xdotool type --delay 20 'x'
  wait_for 60 "the unresponsive banner" state_has '"id" : "remote-unresponsive-banner"'
}
stop_remote_shell
grep -qF '"id" : "remote-disconnect-button"' "$state" || fail "no Disconnect button on the unresponsive banner"
settled_screenshot remote_session_unresponsive
kill -CONT "$shell_pid"
no_unresponsive_banner() { write_state && ! grep -qF '"id" : "remote-unresponsive-banner"' "$state"; }
wait_for 60 "the unresponsive banner to go" no_unresponsive_banner
xdotool key BackSpace

# The server drops the connection: the banner explains it.
connection=$(pgrep -P "$sshd_pid" | head -n1)
[ -n "$connection" ] || fail "no connection process under the test's sshd"
kill -KILL "$connection"
wait_for 60 "the reconnect banner" state_has '"id" : "remote-reconnect-banner"'
grep -qF 'The server closed the connection.' "$state" || fail "the reconnect banner gives no reason"
settled_screenshot remote_session_ended

# Reconnect (the banner's button and the Session menu share the command and its chord)
# types the same command again.
grep -qF '"id" : "remote-reconnect-button"' "$state" || fail "no Reconnect button"
xdotool key --clearmodifiers ctrl+alt+shift+r
wait_for 60 "the ssh client again" client_pid
wait_for 60 "the remote session in the sidebar row again" row_is_remote

# The user ends the connection with the banner's Disconnect; the first connection's "closed by
# remote host" is still on the screen above and must not explain this one.
stop_remote_shell
click_until 60 "the reconnect banner after Disconnect" remote-disconnect-button state_has '"id" : "remote-reconnect-banner"'
grep -qF 'You ended the connection.' "$state" || fail "the banner does not say the user ended the connection"
grep -qF 'The server closed the connection.' "$state" && fail "a line of the earlier connection explains this one"
settled_screenshot remote_session_disconnected
kill -CONT "$shell_pid" 2>/dev/null || true

e2e_quit
e2e_pass
