#!/usr/bin/env bash
# End-to-end run of the Hosts section and the Connect to Host sheet on an X server (run it
# under xvfb-run):
#   - an ssh configuration of 8 hosts (all on 127.0.0.1, a port where nothing listens) shows
#     6 host rows and "All Hosts…" in the sidebar;
#   - "All Hosts…" opens the sheet, which lists every host; typing an alias and Return opens one
#     new session named after it that runs `ssh ALIAS` (which fails to connect: that is fine;
#     ssh reads the configuration of the account's own home, not of $HOME).
#
# Usage: hosts.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

mkdir -p "$HOME/.ssh"
chmod 700 "$HOME/.ssh"
for i in 1 2 3 4 5 6 7 8; do
  printf 'Host host%s\n  HostName 127.0.0.1\n  Port 9\n  User tester\n  BatchMode yes\n' "$i"
done >"$HOME/.ssh/config"

# The centre of a widget of the window state, by object name: "X Y" in window coordinates.
widget_centre() {
  python3 - "$state" "$1" <<'PY'
import json, sys
for widget in json.load(open(sys.argv[1]))["widgets"]:
    if widget["id"] == sys.argv[2]:
        x, y, w, h = widget["x"], widget["y"], widget["width"], widget["height"]
        print(x + w // 2, y + h // 2)
        break
PY
}
find_sheet() { sheet=$(xdotool search --onlyvisible --name '^Connect to Host$' | head -n1) && [ -n "$sheet" ]; }

e2e_start_app
wait_for 30 "the sixth host row" state_has '"id" : "sidebar-host-host6"'
if grep -qF '"id" : "sidebar-host-host7"' "$state"; then fail "a seventh host row is shown"; fi
grep -qF '"text" : "All Hosts…"' "$state" || fail "no All Hosts… row"
grep -qF '"toolTip" : "Open ssh host1 in a new session"' "$state" || fail "no help text on the host row"
e2e_screenshot hosts_sidebar

# The sidebar may be taller than the window (the session's folder tree, the activity footer):
# scroll it to its end so the row is on screen, then take its place afresh.
read -r x y <<<"$(widget_centre sidebar-hosts-show-all)"
[ -n "${x:-}" ] || fail "no position for All Hosts…"
xdotool mousemove --window "$window" "$x" 300 click --repeat 10 5
wait_for 30 "the window state after scrolling" write_state
read -r x y <<<"$(widget_centre sidebar-hosts-show-all)"
xdotool mousemove --window "$window" "$x" "$y" click 1
wait_for 30 "the Connect to Host sheet" find_sheet
xdotool windowfocus --sync "$sheet" 2>/dev/null || true
xdotool type --delay 40 'host7'
e2e_screenshot connect_to_host "$sheet"
xdotool key Return

wait_for 30 "the host's session" has_sessions 2
grep -qF '"name" : "host7"' "$sessions" || fail "the new session is not named host7"
history_file=$XDG_DATA_HOME/Quillora/history/zsh_history
ran_ssh() { [ -f "$history_file" ] && grep -q ';ssh host7$' "$history_file"; }
wait_for 60 "ssh host7 to run in the new session" ran_ssh
if find_sheet; then fail "the sheet stayed open"; fi
e2e_screenshot hosts_connected
has_sessions 2 || fail "more than one session was opened"

# The sheet is gone; the quit chord goes to the main window.
xdotool windowfocus --sync "$window"
e2e_quit
e2e_pass
