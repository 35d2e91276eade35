#!/usr/bin/env bash
# End-to-end run of the terminal as it is used every day (run it under xvfb-run):
#   - the window title is exactly the selected session's name;
#   - text typed after a click on empty sidebar space or a row's chevron, after a menu opened
#     with the mouse and closed with Escape, and after the terminal's context menu was closed
#     reaches the shell;
#   - the wheel moves the page of less (cursor keys on the alternate screen);
#   - Shift+Insert pastes the clipboard, Ctrl+Shift+Insert the primary selection, and the
#     context menu's Select All sets the primary selection;
#   - the sidebar hides and shows (chord and toolbar button), F11 toggles full screen;
#   - the keys that confirm or cancel a text field (the rename field, the find field, the
#     settings window, the Connect to Host sheet) never reach the shell: a half-typed command
#     stays as it was;
#   - a selection follows its text into the history and ends when Ctrl+L clears that text;
#   - a double or triple click on a word or line that the terminal wrapped takes it whole;
#   - Connect to Host types its command once, after the new shell's first prompt;
#   - pictures of the overlay scrollbar and of the context menu (with QUILLORA_SCREENSHOTS).
#
# Usage: daily_use.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
command -v xclip >/dev/null || { echo "xclip is missing (scripts/packages.txt)" >&2; exit 2; }

# type_line TEXT: types TEXT and Return into whatever has the keyboard.
type_line() {
  xdotool type --delay 20 "$1"
  xdotool key Return
}
file_says() { [ -f "$1" ] && grep -qx -- "$2" "$1"; }
# The state's fixed strings; the terminal's rows are one text with "\n" between them.
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
no_popup() { state_has '"popup" : ""'; }
no_state() { write_state && ! grep -qF -- "$1" "$state"; }
# window_click X Y [BUTTON]: a click at a point of the main window.
# The window is looked up each time: Qt makes the X window anew when a full-screen program
# first switches the terminal to the GPU renderer.
window_click() {
  find_window
  xdotool mousemove --window "$window" "$1" "$2"
  xdotool click "${3:-1}"
}

# cell_at TEXT [OFFSET [ABOVE]]: the window coordinates of the character OFFSET places into
# the lowest terminal row that shows TEXT (or the one ABOVE rows with TEXT higher up).
cell_at() {
  write_state || return 1
  python3 - "$state" "$1" "${2:-0}" "${3:-0}" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
view = next(w for w in state["widgets"] if w["id"] == "terminal-view")
rows = view["text"].split("\n")
found = [i for i, row in enumerate(rows) if sys.argv[2] in row]
if len(found) <= int(sys.argv[4]):
    sys.exit(1)
row = found[-1 - int(sys.argv[4])]
column = rows[row].index(sys.argv[2]) + int(sys.argv[3])
print(int(view["x"] + (column + 0.5) * view["cellWidth"]), int(view["y"] + (row + 0.5) * view["cellHeight"]))
PY
}
# widget_at ID: the window coordinates of the middle of the widget ID.
widget_at() {
  write_state || return 1
  python3 - "$state" "$1" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
widget = next((w for w in state["widgets"] if w["id"] == sys.argv[2]), None)
if widget is None:
    sys.exit(1)
print(widget["x"] + widget["width"] // 2, widget["y"] + widget["height"] // 2)
PY
}
# clicks N X Y: N clicks in a row (a double or triple click) at a point of the main window.
clicks() {
  find_window
  xdotool mousemove --window "$window" "$2" "$3"
  xdotool click --repeat "$1" --delay 60 1
}
selection_is() { [ "$(xclip -o -selection "$1" 2>/dev/null)" = "$2" ]; }
focus_on() { state_has "\"focus\" : \"$1\""; }
settings_shown() { xdotool search --onlyvisible --name '^Settings$' >/dev/null; }
sheet_shown() { xdotool search --onlyvisible --name '^Connect to Host$' >/dev/null; }

# A stand-in ssh for Connect to Host: it only notes how it was run.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "ssh $*" >>"%s/ssh.log"\n' "$work" >"$work/bin/ssh"
chmod +x "$work/bin/ssh"
export PATH="$work/bin:$PATH"

e2e_start_app
# Exactly the session's name: no application name appended.
wait_for 30 "the title" window_title_is "Terminal 1"
type_line "echo ready > '$work/ready'"
wait_for 60 "the shell to take typed text" file_says "$work/ready" ready
eval "$(xdotool getwindowgeometry --shell "$window")"

# A half-typed command waits at the prompt while the user renames the session (confirmed with
# Return, then cancelled with Escape), searches the scrollback (Return, then Escape), and
# opens and closes the settings window and the Connect to Host sheet with Escape. None of
# those keys reaches the shell: the command runs once, as typed, when it is finished.
xdotool type --delay 20 "echo >>'$work/half' HALF-TYPED"
wait_for 30 "the half-typed command" state_has "HALF-TYPED"
rename_session() { # KEY: opens the rename field, types a name and presses KEY
  local point
  point=$(widget_at sidebar-session-name) || fail "no session name in the sidebar"
  clicks 2 $point
  wait_for 30 "the rename field" focus_on sidebar-session-rename-field
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key "$1"
  wait_for 30 "the terminal to get the keyboard back from the rename field" focus_in_terminal
}
rename_session Return renamed-by-user
wait_for 30 "the new name" grep -q '"name" : "renamed-by-user"' "$sessions"
rename_session Escape cancelled-name
wait_for 30 "the name kept" window_title_is renamed-by-user
grep -q cancelled-name "$sessions" && fail "Escape renamed the session"
xdotool key --clearmodifiers ctrl+shift+f
wait_for 30 "the find field" focus_on terminal-find-field
xdotool type --delay 20 "HALF"
xdotool key Return
xdotool key Escape
wait_for 30 "the terminal to get the keyboard back from the find field" focus_in_terminal
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" settings_shown
xdotool key Escape
wait_for 30 "Escape to close the settings window" sh -c '! xdotool search --onlyvisible --name "^Settings$" >/dev/null'
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+alt+shift+k
wait_for 30 "the Connect to Host sheet" sheet_shown
xdotool key Escape
wait_for 30 "Escape to close the sheet" sh -c '! xdotool search --onlyvisible --name "^Connect to Host$" >/dev/null'
xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
[ -e "$work/half" ] && fail "a key that confirmed or cancelled a field ran the half-typed command: $(cat "$work/half")"
type_line " COMPLETED"
wait_for 30 "the finished command to run" file_says "$work/half" "HALF-TYPED COMPLETED"
[ "$(grep -c . "$work/half")" -eq 1 ] || fail "the command ran more than once: $(cat "$work/half")"

# A long word that the terminal wraps onto two rows: a double click on its second row takes
# it whole, a triple click the whole line, and Ctrl+Shift+C copies it as one line.
long_word=$(printf 'W%.0s' $(seq 1 128))
type_line "printf '%0128d\\n' 0 | tr 0 W"
wait_for 30 "the wrapped word" state_has "WWWW"
point=$(cell_at WWWW 2) || fail "no wrapped word on the screen"
clicks 2 $point
wait_for 30 "a double click to take the wrapped word whole" selection_is primary "$long_word"
# On the word's first row: a click at the same point as the double click would pair with it.
point=$(cell_at WWWW 2 1) || fail "no first row of the wrapped word"
clicks 3 $point
line_taken() { [ "$(xclip -o -selection primary 2>/dev/null | tr -d '\n')" = "$long_word" ] && [ "$(xclip -o -selection primary | wc -l)" -le 1 ]; }
wait_for 30 "a triple click to take the wrapped line as one line" line_taken
xdotool key --clearmodifiers ctrl+shift+c
copied_line() { [ "$(xclip -o -selection clipboard 2>/dev/null | tr -d '\n')" = "$long_word" ]; }
wait_for 30 "Ctrl+Shift+C to copy the wrapped line" copied_line

# A selection follows its text: output pushes it into the history and Ctrl+Shift+C still
# copies it. Ctrl+L clears the screen under a selection: the selection ends with its text, and
# what is written there afterwards is not copied.
type_line "echo KEEP-THIS-SELECTED"
wait_for 30 "the word to select" state_has '\nKEEP-THIS-SELECTED\n'
point=$(cell_at KEEP-THIS-SELECTED 3) || fail "no word to select"
clicks 2 $point
wait_for 30 "the word selected" selection_is primary KEEP-THIS-SELECTED
type_line "seq 1 80"
wait_for 30 "the output" state_has '\n80\n'
wait_for 30 "the word to scroll into the history" no_state KEEP-THIS-SELECTED
xdotool key --clearmodifiers ctrl+shift+c
wait_for 30 "Ctrl+Shift+C to copy the word in the history" selection_is clipboard KEEP-THIS-SELECTED
type_line "echo CLEAR-UNDER-ME"
wait_for 30 "the word to select" state_has '\nCLEAR-UNDER-ME\n'
point=$(cell_at CLEAR-UNDER-ME 3) || fail "no word to select"
clicks 2 $point
wait_for 30 "the word selected" selection_is primary CLEAR-UNDER-ME
xdotool key ctrl+l
wait_for 30 "Ctrl+L to clear the screen" no_state CLEAR-UNDER-ME
# New text fills the rows where the word was.
type_line "seq 100001 100040"
wait_for 30 "the output" state_has '\n100040\n'
printf '%s' clipboard-before | xclip -quiet -selection clipboard >/dev/null 2>&1 &
e2e_track $!
wait_for 30 "xclip to hold the clipboard" selection_is clipboard clipboard-before
xdotool key --clearmodifiers ctrl+shift+c
# Keys are handled in order: once this command ran, the copy has been tried.
type_line "echo copied > '$work/copied'"
wait_for 30 "the command after the copy" file_says "$work/copied" copied
selection_is clipboard clipboard-before || fail "Ctrl+Shift+C after Ctrl+L copied $(xclip -o -selection clipboard)"

# A click on empty space in the sidebar, below the session rows.
window_click 120 $((HEIGHT - 260))
wait_for 30 "the terminal to keep the keyboard after a sidebar click" focus_in_terminal
type_line "echo sidebar > '$work/sidebar'"
wait_for 30 "typing after a sidebar click" file_says "$work/sidebar" sidebar

# A click on the first row's chevron (at the row's trailing end, left of its close button;
# were the layout to move it, the click selects the row, which must keep the keyboard too).
window_click 204 115
wait_for 30 "the terminal to keep the keyboard after the chevron" focus_in_terminal
type_line "echo chevron > '$work/chevron'"
wait_for 30 "typing after a click on the chevron" file_says "$work/chevron" chevron
window_click 204 115

# A menu opened with the mouse and closed with Escape.
window_click 18 10
wait_for 30 "the File menu" state_has '"popup" : "QMenu"'
xdotool key Escape
wait_for 30 "the menu to close" no_popup
wait_for 30 "the terminal to get the keyboard back from the menu bar" focus_in_terminal
type_line "echo menu > '$work/menu'"
wait_for 30 "typing after a menu closed with Escape" file_says "$work/menu" menu

# The wheel in a pager: the alternate screen has no history, so the page moves.
type_line "seq 1 500 > '$work/numbers'; less '$work/numbers'"
wait_for 30 "less showing the first line" state_has '"text" : "1\n2\n3\n4\n'
window_click $((WIDTH - 400)) $((HEIGHT / 2)) 5
wait_for 30 "the wheel to move the page of less" state_has '"text" : "4\n5\n6\n7\n'
window_click $((WIDTH - 400)) $((HEIGHT / 2)) 4
wait_for 30 "the wheel to move the page of less back" state_has '"text" : "1\n2\n3\n4\n'
find_window
xdotool windowfocus --sync "$window"
xdotool key q
wait_for 30 "less to end" no_state '"text" : "1\n2\n3\n4\n'

# The scrollbar: history to scroll, a wheel turn back, then the pointer rests on the strip at
# the right edge, which keeps it shown.
type_line "clear; seq 1 300"
wait_for 30 "the output" state_has '\n300\n'
window_click $((WIDTH - 400)) $((HEIGHT / 2)) 4
window_click $((WIDTH - 400)) $((HEIGHT / 2)) 4
find_window
xdotool mousemove --window "$window" $((WIDTH - 5)) $((HEIGHT / 2))
wait_for 30 "the scrollbar" state_has '"id" : "terminal-scroll-bar"'
e2e_screenshot terminal-scrollbar
xdotool mousemove --window "$window" $((WIDTH - 400)) $((HEIGHT / 2))

# Shift+Insert pastes the clipboard; Ctrl+Shift+Insert the primary selection. xclip serves
# each selection in the foreground until it is stopped.
printf '%s' "echo clipboard > '$work/clipboard'" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
e2e_track $!
printf '%s' "echo primary > '$work/primary'" | xclip -quiet -selection primary >/dev/null 2>&1 &
e2e_track $!
wait_for 30 "xclip to hold the clipboard" sh -c 'xclip -o -selection clipboard | grep -q clipboard'
xdotool key --clearmodifiers shift+Insert
xdotool key Return
wait_for 30 "Shift+Insert to paste the clipboard" file_says "$work/clipboard" clipboard
xdotool key --clearmodifiers ctrl+shift+Insert
xdotool key Return
wait_for 30 "Ctrl+Shift+Insert to paste the primary selection" file_says "$work/primary" primary

# The context menu: a right click in the terminal; Select All through it sets the primary
# selection; typing goes on in the terminal once it has closed.
type_line "echo context-marker"
window_click $((WIDTH - 400)) $((HEIGHT / 2)) 3
wait_for 30 "the context menu" state_has '"popup" : "terminal-context-menu"'
# The menu is a window of its own: the screen, cut to the main window.
if [ -n "${QUILLORA_SCREENSHOTS:-}" ]; then
  mkdir -p "$QUILLORA_SCREENSHOTS"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$QUILLORA_SCREENSHOTS/terminal-context-menu.png"
fi
# Copy is disabled without a selection: Down reaches Paste, then Select All.
xdotool key Down Down Return
wait_for 30 "the menu to close" no_popup
wait_for 30 "Select All to set the primary selection" sh -c 'xclip -o -selection primary | grep -q "^context-marker$"'
wait_for 30 "the terminal to have the keyboard after the context menu" focus_in_terminal
type_line "echo after-menu > '$work/after-menu'"
wait_for 30 "typing after the context menu" file_says "$work/after-menu" after-menu

# The sidebar hides and shows: by chord, then by the toolbar's button.
wait_for 30 "the sidebar at start" state_has '"id" : "sidebar"'
xdotool key --clearmodifiers ctrl+shift+s
wait_for 30 "the sidebar to hide" no_state '"id" : "sidebar"'
wait_for 30 "the toolbar button to offer the sidebar" state_has '"text" : "Show Sidebar"'
# With the sidebar gone the toolbar starts at the window's left edge, below the menu bar.
window_click 16 42
wait_for 30 "the sidebar to show again" state_has '"id" : "sidebar"'
type_line "echo sidebar-toggled > '$work/toggled'"
wait_for 30 "typing after the sidebar button" file_says "$work/toggled" sidebar-toggled

# F11: full screen through the window manager and back; the key never reaches the shell.
xdotool key F11
wait_for 30 "full screen" state_has '"fullScreen" : true'
xdotool key F11
wait_for 30 "the window again" state_has '"fullScreen" : false'

# A new session: the title follows the selection, exactly its name (the first session may
# have been named after its commands meanwhile, which frees "Terminal 1" for the new one).
selected_name() {
  python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
print(next(s["name"] for s in d["sessions"] if s["id"] == d["selectedSessionID"]))' "$sessions"
}
title_is_selected_name() { window_title_is "$(selected_name)"; }
xdotool key --clearmodifiers ctrl+shift+t
wait_for 30 "the second session" has_sessions 2
wait_for 30 "the title of the new session" title_is_selected_name
case "$(selected_name)" in "Terminal 1" | "Terminal 2") ;; *) fail "the new session is named $(selected_name)" ;; esac

# Connect to Host: a new session named after the host types its command once, after the
# shell's first prompt (typed earlier, the terminal would echo it and the shell show it again).
xdotool key --clearmodifiers ctrl+alt+shift+k
wait_for 30 "the Connect to Host sheet" sh -c 'xdotool search --onlyvisible --name "^Connect to Host$" >/dev/null'
xdotool type --delay 20 "db.example"
xdotool key Return
wait_for 30 "the host's session" window_title_is "db.example"
wait_for 60 "the launch command to run" file_says "$work/ssh.log" "ssh db.example"
[ "$(grep -c . "$work/ssh.log")" -eq 1 ] || fail "ssh ran more than once"
# Counted on the terminal's screen only: the Hosts list names the command too once it has the host.
typed_once() {
  write_state && [ "$(jq -r '.widgets[] | select(.id == "terminal-view") | .text' "$state" | grep -o 'ssh db\.example' | wc -l)" -eq 1 ]
}
wait_for 30 "the launch command shown once" typed_once
# Without a window manager nobody gives the main window the X focus back after the sheet.
xdotool windowfocus --sync "$window"

e2e_quit
e2e_pass
