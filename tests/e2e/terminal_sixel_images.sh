#!/usr/bin/env bash
# End-to-end run of sixel images in the real application (CPU renderer): a script in the
# session prints a red sixel of 96 by 60 pixels at row 3, column 3, and then "below" (which
# lands on the line below the image, in the column where the image began), then writes "XY"
# over two cells of the image's first row. The window then shows the image with those two
# cells given over to the text (no red there, the rest still red), and the text below the
# image, not hidden under it.
#
# Usage: terminal_sixel_images.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "cpu"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

sixel=$work/red.six
python3 - "$sixel" <<'PY'
import sys
# Ten bands of six rows, each 96 pixels wide in colour register 1 (pure red).
body = b"#1;2;100;0;0#1" + b"-".join([b"!96~"] * 10)
open(sys.argv[1], "wb").write(b"\x1bPq" + body + b"\x1b\\")
PY
probe=$work/probe.zsh
out=$work/probe
cat >"$probe" <<SCRIPT
printf '\e[?25l\e[2J\e[3;3H'
cat $sixel
print -n below
print done >$out.image
SCRIPT
over=$work/over.zsh
cat >"$over" <<SCRIPT
printf '\e[3;5HXY\e[20;1H'
print done >$out.over
SCRIPT

e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"
wait_for 30 "the prompt" state_has '"text" : "~'
xdotool type --delay 20 "clear; zsh $probe; read -r; zsh $over"
xdotool key Return
wait_for 60 "the image script to finish" test -f "$out.image"

# The pixels of one colour in the window, the sidebar painted over: their count, and their
# bounding box (W H X Y).
shot=$work/shot.png
mask() {
  local colour=$1
  shift
  convert "$shot" -fill black -draw 'rectangle 0,0 261,4000' -fuzz 12% -fill black +opaque "$colour" \
    -fill white -opaque "$colour" "$@"
}
count() { mask "$1" -colorspace gray -format '%[fx:int(mean*w*h)]' info:; }
box() { mask "$1" -format '%@' info: | tr 'x+' '  '; }
drawn() { e2e_window_shot "$shot" && [ "$(count '#ff0000')" -gt 0 ]; }
wait_for 30 "the image to be drawn" drawn
whole=$(count '#ff0000')
read -r rw rh rx ry <<<"$(box '#ff0000')"
echo "red ${rw}x${rh}+${rx}+${ry}, $whole pixels"

# The text after the image is on the line below it, and nothing hides it.
rows_of_screen() { write_state && python3 - "$state" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
terminals = [w["text"] for w in state.get("widgets", []) if w.get("id") == "terminal-view"]
print(terminals[0] if terminals else "")
PY
}
below_row=$(rows_of_screen | grep -n 'below' | head -n1 | cut -d: -f1)
[ -n "$below_row" ] || fail "no row shows the text printed after the image"
# The image covers rows 3 and on; 60 pixels of cells at least 10 high are 2 to 6 rows.
[ "$below_row" -ge 5 ] && [ "$below_row" -le 9 ] || fail "the text after the image is on row $below_row"
[ "$(rows_of_screen | sed -n "${below_row}p")" = "  below" ] || fail "the text after the image does not start in its column"

# Text written over the image's first row replaces those two cells of it.
xdotool key Return
wait_for 60 "the text over the image" test -f "$out.over"
replaced() { e2e_window_shot "$shot" && [ "$(count '#ff0000')" -lt "$whole" ]; }
wait_for 30 "the cells under the text to give way" replaced
left=$(count '#ff0000')
echo "red pixels left: $left of $whole"
[ "$left" -gt $((whole * 2 / 3)) ] || fail "the text over two cells took $((whole - left)) of $whole red pixels"
rows_of_screen | sed -n 3p | grep -q '^    XY' || fail "the text over the image is not on its first row"
e2e_screenshot terminal-sixel-images

e2e_quit
e2e_pass
