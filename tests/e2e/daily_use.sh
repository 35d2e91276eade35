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
typed_once() { write_state && [ "$(grep -o 'ssh db\.example' "$state" | wc -l)" -eq 1 ]; }
wait_for 30 "the launch command shown once" typed_once
# Without a window manager nobody gives the main window the X focus back after the sheet.
xdotool windowfocus --sync "$window"

e2e_quit
e2e_pass
