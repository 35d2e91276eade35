#!/usr/bin/env bash
# End-to-end: what a program prints may not steer the application.
#   - a file holding an OSC 7 for another folder, shown with cat, leaves the codebase panel and
#     the session's folder where the shell is; the shell's own report still moves them;
#   - a hyperlink shows its real address in a tool tip when the mouse rests on it;
#   - Ctrl+click on a link whose text reads "https://example.org/docs" but that opens a local
#     file asks first, showing the real address, and opens it only on "Open Link";
#   - Ctrl+click on a web link opens it at once.
# A stand-in xdg-open records what would have been opened.
#
# Usage: untrusted_output.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

project="$work/project"
other="$work/elsewhere"
mkdir -p "$project" "$other" "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# What a program might print: an OSC 7 naming the other folder, then (in a second file) two
# links at the top of a cleared screen, a disguised one on the first row and a web one on the
# third.
printf '\033]7;file://%s\007planted-report\n' "$other" >"$work/planted"
printf '\033[H\033[2J\033]8;;file://%s/burn\033\\https://example.org/docs\033]8;;\033\\\r\n\r\n\033]8;;https://example.org/page\033\\the web\033]8;;\033\\\r\n\r\n' \
  "$work" >"$work/links"

widget_json() {
  jq -c --arg id "$1" --arg text "${2-}" \
    'first(.widgets[] | select(.id == $id and ($text == "" or .text == $text)))' "$state"
}
has_widget() { write_state && [ -n "$(widget_json "$@")" ]; }
terminal_shows() { write_state && jq -e --arg text "$1" 'any(.widgets[]; .id == "terminal-view" and (.text | contains($text)))' "$state"; }
type_line() {
  xdotool type --delay 30 "$1"
  xdotool key Return
}
focus_terminal() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 200)) $((HEIGHT - 120)) click 1
}
saved_directory_is() { grep -qF "\"currentDirectoryPath\" : \"$1\"" "$sessions"; }
opened_lines() { [ -f "$work/opened" ] && [ "$(cat "$work/opened")" = "$1" ]; }
window_with_id() { jq -c --arg id "$1" 'first(.windows[] | select(.id == $id))' "$state"; }
has_window() { write_state && [ -n "$(window_with_id "$1")" ]; }

e2e_start_app
wait_for 30 "the codebase panel" state_has '"id" : "codebase-root-name"'
focus_terminal
type_line "cd '$project'"
wait_for 30 "the project in the panel" has_widget codebase-root-name project
wait_for 30 "the project as the session's folder" saved_directory_is "$project"

# The shell stays in `read` after the file is shown: no prompt (and so no report of the shell's
# own) follows the planted one until the line ends.
type_line "cat ../planted; read -r line"
wait_for 30 "the planted report on screen" terminal_shows planted-report
# The state is written by the application's main thread after everything before it was handled.
wait_for 30 "the window state" write_state
[ -n "$(widget_json codebase-root-name project)" ] || fail "the planted OSC 7 moved the codebase panel"
xdotool key Return
type_line "echo after-\$((40+2))"
wait_for 30 "the next prompt" terminal_shows after-42
wait_for 30 "the window state" write_state
[ -n "$(widget_json codebase-root-name project)" ] || fail "the codebase panel left the project"
saved_directory_is "$project" || fail "the session's folder left the project"
# The shell's own report moves it.
type_line "cd '$other'"
wait_for 30 "the other folder in the panel" has_widget codebase-root-name elsewhere
type_line "cd '$project'"
wait_for 30 "the project in the panel again" has_widget codebase-root-name project

# Links. The shell waits in `read` again, so the screen stays as the file left it.
type_line "cat ../links; read -r line"
wait_for 30 "the links on screen" terminal_shows "the web"
view=$(jq -c 'first(.widgets[] | select(.id == "terminal-view"))' "$state")
view_x=$(jq -r .x <<<"$view")
view_y=$(jq -r .y <<<"$view")
rows=$(jq -r '.text | split("\n") | length' <<<"$view")
row_height=$(($(jq -r .height <<<"$view") / rows))
disguised_y=$((view_y + row_height / 2))
web_y=$((view_y + 2 * row_height + row_height / 2))

# Resting on the disguised link shows where it really leads. The rows under it, where the tool
# tip appears, are compared with how they looked before, to know that it is drawn.
band="600x$((2 * row_height))+$view_x+$((view_y + row_height))"
band_shot() {
  e2e_window_shot "$work/window.png"
  convert "$work/window.png" -crop "$band" +repage "$work/$1.png"
}
band_shot before-hover
xdotool mousemove --window "$window" $((view_x + 20)) "$disguised_y"
xdotool mousemove --window "$window" $((view_x + 24)) "$disguised_y"
tool_tip_shows_file() {
  write_state || return 1
  local tip
  tip=$(window_with_id qtooltip_label)
  [ -n "$tip" ] && jq -e --arg url "file://$work/burn" '.text | contains($url)' <<<"$tip" >/dev/null
}
wait_for 30 "the tool tip with the real address" tool_tip_shows_file
tool_tip_drawn() {
  band_shot hover
  [ "$(compare -metric AE "$work/before-hover.png" "$work/hover.png" null: 2>&1 || true)" != 0 ]
}
wait_for 30 "the tool tip on the screen" tool_tip_drawn
e2e_screenshot link_hover

# Ctrl+click asks, naming the address; nothing opens before the answer.
xdotool keydown ctrl click 1 keyup ctrl
wait_for 30 "the question before opening" has_window terminal-link-confirmation
question=$(window_with_id terminal-link-confirmation)
jq -e --arg url "file://$work/burn" 'any(.widgets[]; .id == "qt_msgbox_label" and (.text | contains($url)))' <<<"$question" \
  >/dev/null || fail "the question does not show the real address"
jq -e 'any(.widgets[]; .id == "qt_msgbox_label" and (.text | contains("reads \u201chttps://example.org/docs\u201d")))' \
  <<<"$question" >/dev/null || fail "the question does not quote the link's text"
[ ! -f "$work/opened" ] || fail "something was opened before the answer"
settled_screenshot link_question
find_question() { dialog=$(xdotool search --onlyvisible --name '^Open Link\?$' | head -n1) && [ -n "$dialog" ]; }
wait_for 30 "the question's window" find_question
button=$(jq -c 'first(.widgets[] | select(.id == "terminal-link-open-button"))' <<<"$question")
xdotool mousemove --window "$dialog" $(($(jq -r '.x + (.width / 2 | floor)' <<<"$button"))) \
  $(($(jq -r '.y + (.height / 2 | floor)' <<<"$button"))) click 1
wait_for 30 "the file to be opened" opened_lines "file://$work/burn"
question_gone() { write_state && [ -z "$(window_with_id terminal-link-confirmation)" ]; }
wait_for 30 "the question to close" question_gone

# A web link opens at once.
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" $((view_x + 20)) "$web_y"
xdotool keydown ctrl click 1 keyup ctrl
wait_for 30 "the web page to be opened" opened_lines "$(printf 'file://%s/burn\nhttps://example.org/page' "$work")"
write_state
[ -z "$(window_with_id terminal-link-confirmation)" ] || fail "a web link asked first"

xdotool key Return
e2e_quit
e2e_pass
