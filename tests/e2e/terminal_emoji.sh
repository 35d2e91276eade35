#!/usr/bin/env bash
# End-to-end run of the real application on an X server (run it under xvfb-run): colour emoji
# and CJK in the terminal, with the CPU renderer and then with the GPU renderer.
#   - a private HOME; the first session's shell prints a line of emoji (🚀 😀 ❤ 🎉), CJK text
#     and plain text after clearing the screen;
#   - the window then shows many more strongly coloured pixels than before (the emoji are
#     drawn from a colour-emoji font, not as empty boxes), and they lie in the terminal's area.
#
# Usage: terminal_emoji.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# Pixels of the window image whose saturation is above 60% (the chrome has few).
saturated_pixels() {
  convert "$1" -colorspace HSL -channel G -separate +channel -threshold 60% -format '%[fx:int(mean*w*h)]' info:
}
# The bounding box (WxH+X+Y) of the strongly coloured pixels that appeared since the first shot.
new_colour_box() {
  convert "$1" "$2" -colorspace HSL -channel G -separate +channel -threshold 60% \
    -compose difference -composite -format '%@' info:
}
# The sidebar is painted over in black: its activity graphs change colour on their own.
shot() { e2e_window_shot "$1" && convert "$1" -fill black -draw 'rectangle 0,0 261,4000' "$1"; }
# settled FILE: two shots in a row show the same window (the last frame is drawn); FILE is it.
settled() {
  shot "$work/settle.png"
  [ -f "$1" ] && [ "$(compare -metric AE "$1" "$work/settle.png" null: 2>&1 || true)" = "0" ] && return 0
  mv "$work/settle.png" "$1"
  return 1
}

# check_renderer RENDERER: one launch with the renderer setting RENDERER ("cpu" or "metal").
check_renderer() {
  local renderer=$1
  # The migration marker keeps a stored "cpu" from being read as a pre-migration "automatic".
  printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "%s"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
    "$renderer" >"$XDG_CONFIG_HOME/Quillora/defaults.json"
  rm -f "$HOME/plain" "$HOME/printed" "$work/before.png" "$work/after.png"
  e2e_start_app
  wait_for 30 "the prompt" state_has '"text" : "~"'
  # The same screen twice, with plain text and then with emoji in the first line, so the prompt
  # and the caret stay where they are and only the emoji add colour. Octal escapes keep the
  # typed text plain ASCII: 🚀 😀 ❤️ 🎉 and 中文.
  xdotool type --delay 20 "clear; printf 'xxxxxxx xxxx emoji\\n'; touch ~/plain"
  xdotool key Return
  wait_for 30 "the plain line" test -f "$HOME/plain"
  wait_for 30 "the plain screen to settle" settled "$work/before.png"
  before=$(saturated_pixels "$work/before.png")

  xdotool type --delay 20 "clear; printf '\\360\\237\\232\\200\\360\\237\\230\\200\\342\\235\\244\\357\\270\\217\\360\\237\\216\\211 \\344\\270\\255\\346\\226\\207 emoji\\n'; touch ~/printed"
  xdotool key Return
  wait_for 30 "the printed line" test -f "$HOME/printed"
  emoji_drawn() {
    shot "$work/after.png"
    after=$(saturated_pixels "$work/after.png")
    [ "$after" -gt $((before + 150)) ]
}
wait_for 30 "coloured emoji pixels in the terminal" emoji_drawn
box=$(new_colour_box "$work/before.png" "$work/after.png")
echo "$renderer: saturated pixels before $before, after $after; new colour in $box"
# The colour lies right of the sidebar, inside the terminal, and spans several cells.
read -r w h x y <<<"$(echo "$box" | sed 's/[x+]/ /g')"
[ "$x" -gt 150 ] || fail "$renderer: the coloured pixels start at x=$x, not in the terminal"
[ "$w" -gt 40 ] || fail "$renderer: the coloured pixels are only $w pixels wide"
[ "$h" -lt 60 ] || fail "$renderer: the coloured pixels span $h pixels: not one line"
[ "$renderer" = cpu ] && e2e_screenshot terminal_emoji
e2e_quit
}

check_renderer cpu
check_renderer metal
e2e_pass
