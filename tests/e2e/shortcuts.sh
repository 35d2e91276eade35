#!/usr/bin/env bash
# End-to-end run of the shortcuts in the real application on an X server:
#   - a custom shortcut from custom_shortcuts.json (with a chord) and a pinned toolbar slot;
#   - pressing the chord while the session has the keyboard types its command and runs it;
#   - the toolbar's Shortcuts menu lists the built-ins and the custom shortcut, and choosing
#     the custom one runs it again;
#   - the pinned toolbar button runs it as well.
#
# Usage: shortcuts.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

marker="$work/shortcut-ran"
shortcut_id=0F8FAD5B-D9CB-469F-A165-70867728950E
support=$XDG_DATA_HOME/Quillora
cat >"$support/custom_shortcuts.json" <<JSON
[
  {
    "chord" : { "keyEquivalent" : "j", "modifiers" : [ "control", "option" ] },
    "command" : "  echo ran >> '$marker'  ",
    "id" : "$shortcut_id",
    "name" : "Mark"
  }
]
JSON
pinned=$(printf '[{"type":"custom","customID":"%s"}]' "$shortcut_id" | base64 -w0)
cat >"$XDG_CONFIG_HOME/Quillora/defaults.json" <<JSON
{ "version" : 1, "values" : { "pinnedToolbarShortcuts" : { "type" : "data", "value" : "$pinned" } } }
JSON

runs_counted() { [ -f "$marker" ] && [ "$(grep -cx ran "$marker")" -eq "$1" ]; }
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
ready() { [ -f "$work/ready" ]; }

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
xdotool type --delay 20 "touch '$work/ready'"
xdotool key Return
wait_for 60 "the shell to take typed text" ready

# The chord, pressed in the session.
xdotool key --clearmodifiers ctrl+alt+j
wait_for 30 "the chord to run the custom command" runs_counted 1

# The toolbar's pinned slot shows the custom shortcut by name.
wait_for 30 "the pinned slot" state_has "\"id\" : \"toolbar-pinned-custom-$shortcut_id\""

# The Shortcuts menu: the built-ins, then the custom one.
click_widget toolbar-shortcuts-menu
menu_open() { state_has '"popupItems" : [' && [ "$(jq '.popupItems | length' "$state")" -gt 0 ]; }
wait_for 30 "the Shortcuts menu" menu_open
expected='["Interrupt (Ctrl+C)","Clear Screen (Ctrl+L)","EOF (Ctrl+D)","Delete Line (Ctrl+U)","Line Start (Ctrl+A)","Line End (Ctrl+E)","Delete Word (Ctrl+W)","Home Directory (cd ~)","-","Mark (Ctrl+Alt+J)"]'
[ "$(jq -c .popupItems "$state")" = "$expected" ] || fail "the menu lists $(jq -c .popupItems "$state")"
e2e_screenshot shortcuts-menu root
# The last item is the custom shortcut.
xdotool key Up Return
wait_for 30 "the menu item to run the custom command" runs_counted 2

click_widget "toolbar-pinned-custom-$shortcut_id"
wait_for 30 "the pinned button to run the custom command" runs_counted 3

e2e_quit
e2e_pass
