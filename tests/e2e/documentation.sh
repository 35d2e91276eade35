#!/usr/bin/env bash
# The command documentation and the one-line description, in the real application on an X
# server (run it under xvfb-run), with a private HOME:
#   - typing "vim notes.txt" shows the one-line description of vim at the caret; once vim
#     runs (Return), no description is drawn over it, also after vim has taken more keys;
#   - typing "tar -" opens tar's documentation as the card over the terminal (the default
#     presentation); the documentation command (Ctrl+Alt+Shift+M) hides it and opens it again;
#     Escape hides it;
#   - with the display setting switched to the side panel (manPageDisplayMode "sidePanel" in
#     the settings file, read at start), typing "tar -" opens it in the window's side column.
#
# Usage: documentation.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

description_shows() { write_state && grep -qF '"id" : "inline-command-description"' "$state" && grep -qF -- "$1" "$state"; }
description_hidden() { write_state && ! grep -qF '"id" : "inline-command-description"' "$state"; }

e2e_start_app

# The description while the line is edited, none while the program runs.
xdotool type --delay 60 'vim notes.txt'
wait_for 30 "the description of vim" description_shows "Powerful modal text editor"
xdotool key Return
wait_for 30 "the description to go when vim starts" description_hidden
xdotool type --delay 60 'ihello'
xdotool key Escape
xdotool type --delay 60 ':w'
xdotool key Return
wait_for 30 "vim to write the file" test -s "$HOME/notes.txt"
wait_for 30 "a window state without a description over vim" description_hidden
settled_screenshot documentation_vim
xdotool type --delay 60 ':q'
xdotool key Return
wait_for 30 "the prompt after vim" description_hidden

# shows ID TEXT: the widget ID is on screen with the text TEXT.
shows() { write_state && widget_has "$1" "$2"; }
# absent ID: a fresh window state holds no widget ID (the running copy writes the state a
# moment after the second launch has returned, so it is asked until the file is there).
absent() { wait_for 30 "the window state" write_state && ! grep -qF "\"id\" : \"$1\"" "$state"; }

# The card, opened by typing a documented command.
xdotool type --delay 60 'tar -'
wait_for 30 "tar's documentation card" shows man-page-popover tar
absent man-page-panel || fail "the side panel opened in the card presentation"
wait_for 30 "the card's tabs" shows man-page-tab-options Options
# The Options tab of the card (its place in the 1100x720 window of these runs).
xdotool mousemove --window "$window" 836 107 click 1
settled_screenshot documentation_card
# The documentation command toggles the page; Escape hides it.
xdotool key --clearmodifiers ctrl+alt+shift+m
wait_for 30 "the card to close by the menu command" absent man-page-popover
xdotool key --clearmodifiers ctrl+alt+shift+m
wait_for 30 "the card to open by the menu command" shows man-page-popover tar
xdotool key Escape
wait_for 30 "the card to close on Escape" absent man-page-popover
xdotool key ctrl+u
e2e_quit

# The side panel, once the setting says so.
python3 - "$XDG_CONFIG_HOME/Quillora/defaults.json" <<'PY'
import json, os, sys
path = sys.argv[1]
root = json.load(open(path)) if os.path.exists(path) else {"version": 1, "values": {}}
root.setdefault("values", {})["manPageDisplayMode"] = {"type": "string", "value": "sidePanel"}
json.dump(root, open(path, "w"))
os.chmod(path, 0o600)
PY
e2e_start_app
xdotool type --delay 60 'tar -'
wait_for 30 "tar's documentation in the side panel" shows man-page-panel tar
absent man-page-popover || fail "the card opened in the side-panel presentation"
xdotool mousemove --window "$window" 910 85 click 1
settled_screenshot documentation_side_panel

e2e_quit
e2e_pass
