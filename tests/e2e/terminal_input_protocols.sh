#!/usr/bin/env bash
# End-to-end run of the input protocols a program can ask for, in the real application:
#   - a program (python3, raw terminal) turns on the kitty keyboard protocol with flags 1, 2, 8
#     and 16 and SGR-pixel mouse reports (1000 + 1016) and records what it reads: presses and
#     releases of a letter, of Shift (the modifier key itself) with a shifted letter, of Return
#     and of the keypad's Enter, and a click reported in pixels of the terminal's text area;
#   - OSC 52 from a program leaves the clipboard alone while "Allow programs to set the
#     clipboard" is off; switched on in the Terminal tab of the settings window, the text
#     reaches the clipboard (and the primary selection when the program names it).
#
# Usage: terminal_input_protocols.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

probe=$work/probe.py
out=$work/keys
cat >"$probe" <<'PY'
import os, select, sys, termios, time, tty

out = sys.argv[1]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
try:
    # Flags 1|2|8|16 (27), button reports (1000) in SGR pixels (1016), then ask for the flags.
    os.write(1, b"\x1b[>27u\x1b[?1000h\x1b[?1016h\x1b[?u")
    answer = b""
    deadline = time.time() + 120
    while not answer.endswith(b"u") and time.time() < deadline:
        if select.select([fd], [], [], 0.5)[0]:
            answer += os.read(fd, 64)
    with open(out + ".flags", "wb") as f:
        f.write(answer)
    seen = b""
    with open(out + ".raw", "wb", buffering=0) as raw:
        open(out + ".ready", "w").close()
        deadline = time.time() + 300
        # q (pressed, as every key now is, as an escape code with its text) ends the probe.
        while b"\x1b[113;;113u" not in seen and time.time() < deadline:
            if select.select([fd], [], [], 0.5)[0]:
                data = os.read(fd, 4096)
                raw.write(data)
                seen += data
finally:
    os.write(1, b"\x1b[?1016l\x1b[?1000l\x1b[<u")
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
    open(out + ".done", "w").close()
PY

# received SEQUENCE...: the probe read these escape sequences (given in Python's notation), in
# this order.
received() {
  python3 - "$out.raw" "$@" <<'PY'
import ast, sys
data = open(sys.argv[1], "rb").read()
at = 0
for wanted in sys.argv[2:]:
    found = data.find(ast.literal_eval("b'" + wanted + "'"), at)
    if found < 0:
        sys.exit(1)
    at = found + 1
PY
}
show_received() { python3 -c 'import sys; print(repr(open(sys.argv[1], "rb").read()))' "$out.raw"; }
# expect_received WHAT SEQUENCE...: waits until the probe read them, else fails showing what it read.
expect_received() {
  local what=$1 deadline
  deadline=$(e2e_deadline 30)
  shift
  until received "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: the program read $(show_received)"
    sleep 0.2
  done
}
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
run_line() { xdotool type --delay 20 "$1"; xdotool key Return; }
terminal_shows() { write_state && jq -e --arg text "$1" 'any(.widgets[]; .id == "terminal-view" and (.text | contains($text)))' "$state"; }
clipboard_is() { [ "$(timeout 10 xclip -o -selection "$1" 2>/dev/null)" = "$2" ]; }

# The settings window opens on its Terminal tab.
printf '{"version": 1, "values": {"settings.selectedTab": {"type": "string", "value": "terminal"}}}\n' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
run_line "python3 $probe $out"
wait_for 60 "the probe to start" test -f "$out.ready"
[ "$(cat "$out.flags")" = $'\e[?27u' ] || fail "the flags were answered with $(od -c "$out.flags")"

# A letter, Shift with a shifted letter, Return: presses with their text, releases.
xdotool keydown a keyup a
expect_received "a pressed and released" '\x1b[97;;97u' '\x1b[97;1:3u'
xdotool keydown shift keydown a keyup a keyup shift
expect_received "Shift+a" '\x1b[97;1:3u' '\x1b[57441;2u' '\x1b[97;2;65u' '\x1b[97;2:3u' '\x1b[57441;1:3u'
xdotool key Return
expect_received "Return pressed and released" '\x1b[57441;1:3u' '\x1b[13u' '\x1b[13;1:3u'
# The keypad's Enter is a key of its own.
xdotool key KP_Enter
expect_received "keypad Enter pressed and released" '\x1b[13;1:3u' '\x1b[57414u' '\x1b[57414;1:3u'

# A click 25 pixels right of and 37 below the text area's corner: pixels 26;38 counted from 1.
wait_for 30 "the window state" write_state
view_x=$(jq -r 'first(.widgets[] | select(.id == "terminal-view")) | .x' "$state")
view_y=$(jq -r 'first(.widgets[] | select(.id == "terminal-view")) | .y' "$state")
xdotool mousemove --window "$window" $((view_x + 25)) $((view_y + 37)) click 1
expect_received "the click in pixels" '\x1b[13;1:3u' '\x1b[<0;26;38M' '\x1b[<0;26;38m'

# q ends the probe; it is let go only after the probe took the flags back, so that its release
# reaches nobody.
xdotool keydown q
wait_for 30 "the probe to end" test -f "$out.done"
xdotool keyup q

# OSC 52 while the setting is off (the default): the clipboard stays empty.
run_line "printf '\\e]52;c;%s\\a' \$(printf 'not allowed' | base64); echo mark-\$((40+2))"
wait_for 30 "the first write to be read" terminal_shows "mark-42"
clipboard_is clipboard "not allowed" && fail "a program set the clipboard while that was off"

# The switch in the Terminal tab.
xdotool key --clearmodifiers ctrl+shift+comma
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
wait_for 30 "the settings window" find_settings
settings_json() {
  jq -c --arg id "$1" 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == $id))' "$state"
}
switch_shown() { write_state && [ "$(settings_json settings-terminal-clipboard-write | jq -r .text)" = "Allow programs to set the clipboard" ]; }
wait_for 30 "the clipboard switch in the Terminal tab" switch_shown
json=$(settings_json settings-terminal-clipboard-write)
xdotool mousemove --window "$settings" $(($(jq -r .x <<<"$json") + 10)) $(($(jq -r '.y + (.height / 2 | floor)' <<<"$json"))) click 1
stored_on() { jq -e '.values.terminalAllowsClipboardWrite == {"type": "bool", "value": true}' "$XDG_CONFIG_HOME/Quillora/defaults.json"; }
wait_for 30 "the setting stored on" stored_on
e2e_screenshot settings-clipboard "$settings"

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard again" focus_in_terminal
run_line "printf '\\e]52;c;%s\\a' \$(printf 'copied by a program' | base64); echo mark-\$((40+3))"
wait_for 30 "the second write to be read" terminal_shows "mark-43"
wait_for 30 "the text on the clipboard" clipboard_is clipboard "copied by a program"
run_line "printf '\\e]52;pc;%s\\a' \$(printf 'and the selection' | base64); echo mark-\$((40+4))"
wait_for 30 "the third write to be read" terminal_shows "mark-44"
wait_for 30 "the text in the primary selection" clipboard_is primary "and the selection"
clipboard_is clipboard "and the selection" || fail "the clipboard did not take the text named for both"

kill -0 "$app_pid" || fail "the application ended"
e2e_quit
e2e_pass
