#!/usr/bin/env bash
# End-to-end run of the codebase tree in the real application on an X server:
#   - the shell goes to a temporary project, whose tree shows under the session's row;
#   - "Pin" and the folder dialog pin it (sessions.json keeps the folder);
#   - "cd src" in the shell marks the src row as the current folder;
#   - a file created from the shell appears in the tree without a reload;
#   - double-clicking the docs row changes the shell's folder to docs.
#
# Usage: codebase_tree.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

project="$work/Tree Project"
mkdir -p "$project/src/app" "$project/docs" "$project/.hidden"
touch "$project/README.md" "$project/src/main.cpp" "$project/docs/guide.md"

# type_line TEXT: types a command line into the terminal and runs it.
type_line() {
  xdotool type --delay 30 "$1"
  xdotool key Return
}
focus_terminal() {
  local width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 200)) $((HEIGHT - 120)) click 1
}
row_is_current() { has_widget codebase-current-directory "$1"; }
saved_root_is() { grep -qF "\"codebaseRootPath\" : \"$1\"" "$sessions"; }
saved_directory_is() { grep -qF "\"currentDirectoryPath\" : \"$1\"" "$sessions"; }

e2e_start_app
wait_for 30 "the terminal's prompt" state_has '"id" : "codebase-root-name"'

# The tree follows the shell's folder until one is pinned.
focus_terminal
type_line "cd '$project'"
wait_for 30 "the project's tree" has_widget codebase-tree-row-name src
wait_for 30 "README.md in the tree" has_widget codebase-tree-row-name README.md
[ -z "$(widget_json codebase-tree-row-name .hidden)" ] || fail "a hidden folder shows"
jq -r '[.widgets[] | select(.id == "codebase-tree-row-name") | .text] | join(",")' "$state" |
  grep -qx 'docs,src,README.md' || fail "the tree's order is not docs, src, README.md"

# Pin: the folder dialog starts at the tree's folder; accepting it pins that folder.
dialog_open() { xdotool search --onlyvisible --name 'Choose a Folder' >/dev/null; }
click_until 30 "the folder dialog" codebase-pin-button dialog_open
dialog=$(xdotool search --onlyvisible --name 'Choose a Folder' | head -n1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$project"
xdotool key Return
wait_for 30 "the pinned folder in sessions.json" saved_root_is "$project"
pin_gone() { write_state && [ -z "$(widget_json codebase-pin-button)" ]; }
wait_for 30 "the Pin button to go" pin_gone
wait_for 30 "the header naming the pinned folder" has_widget codebase-root-name "Tree Project"

# The shell's folder is marked in the tree.
focus_terminal
type_line "cd src"
wait_for 30 "src marked as the current folder" row_is_current src

# A file created from the shell appears without a reload.
type_line "touch ../created-from-shell.txt"
wait_for 30 "the new file in the tree" has_widget codebase-tree-row-name created-from-shell.txt

# Expanding src shows its entries, the app folder above main.cpp.
click_widget codebase-tree-row-name src
wait_for 30 "the entries of src" has_widget codebase-tree-row-name main.cpp
e2e_screenshot codebase_tree

# Double-clicking a folder row types a cd that runs at the idle prompt.
click_widget codebase-tree-row-name docs 1 2
wait_for 30 "docs marked as the current folder" row_is_current docs
wait_for 30 "the shell's folder saved as docs" saved_directory_is "$project/docs"

e2e_quit
saved_root_is "$project" || fail "the pinned folder was not kept on quit"
e2e_pass
