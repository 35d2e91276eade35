#!/usr/bin/env bash
# The command documentation and the one-line description, in the real application on an X
# server (run it under xvfb-run), with a private HOME:
#   - typing "vim notes.txt" shows the one-line description of vim at the caret; once vim
#     runs (Return), no description is drawn over it, also after vim has taken more keys;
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
description_hidden || fail "a description is drawn over vim"
e2e_screenshot documentation_vim
xdotool type --delay 60 ':q'
xdotool key Return
wait_for 30 "the prompt after vim" description_hidden

e2e_quit
e2e_pass
