#!/usr/bin/env bash
# End-to-end run of the real application on an X server (run it under xvfb-run): a full-screen
# program on a machine without a GPU. Xvfb's OpenGL is Mesa's software rasteriser, which is no
# GPU: the switch to the GPU renderer that full-screen programs get on a GPU does not happen.
#   - the renderer setting is "cpu"; the shell prints a red marker line, drawn by the CPU;
#   - a full-screen program (less, on the alternate screen) leaves the session on the CPU
#     renderer (no OpenGL surface appears in the window state), which draws the page with its
#     emoji in colour;
#   - a selection made meanwhile is drawn at once;
#   - after quitting less the marker line is still on the screen where it was.
# (The live switch to the GPU renderer chosen by name is in settings.sh.)
#
# Usage: terminal_renderer_switch.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "cpu"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"
{
  for i in $(seq 1 60); do printf 'page line %d \360\237\230\200 \360\237\232\200 \344\270\255\346\226\207\n' "$i"; done
} >"$HOME/page.txt"

# shot FILE: the terminal view, cut from a picture of the window (the sidebar's activity figures
# change by themselves while the machine is busy).
shot() {
  e2e_window_shot "$1"
  convert "$1" -crop "$view_box" +repage "$1"
}
# settled FILE: two shots in a row show the same terminal (the last frame is drawn); FILE is it.
settled() {
  shot "$work/settle.png"
  [ -f "$1" ] && [ "$(compare -metric AE "$1" "$work/settle.png" null: 2>&1 || true)" = "0" ] && return 0
  mv "$work/settle.png" "$1"
  return 1
}
# The box (WxH+X+Y) of the strongly coloured pixels of a shot, and their number.
colour_box() { convert "$1" -colorspace HSL -channel G -separate +channel -threshold 60% -format '%@' info:; }
colour_count() { convert "$1" -colorspace HSL -channel G -separate +channel -threshold 60% -format '%[fx:int(mean*w*h)]' info:; }
gpu_in_use() { state_has '"id" : "terminal-gpu-surface"'; }
cpu_in_use() { write_state && ! grep -qF '"id" : "terminal-gpu-surface"' "$state"; }

e2e_start_app
wait_for 30 "the prompt" state_has '"text" : "~"'
view_box=$(jq -r 'first(.widgets[] | select(.id == "terminal-view")) | "\(.width)x\(.height)+\(.x)+\(.y)"' "$state")
wait_for 30 "the CPU renderer, as the setting says" cpu_in_use
xdotool type --delay 20 "clear; printf '\\033[48;2;200;0;0m     RED MARKER     \\033[m\\n'; touch ~/marked"
xdotool key Return
wait_for 30 "the marker line" test -f "$HOME/marked"
wait_for 30 "the marked screen to settle" settled "$work/cpu.png"
# The marker's background alone (the caret is coloured too).
marker=$(convert "$work/cpu.png" -fill black -fuzz 8% +opaque 'rgb(200,0,0)' -format '%@' info:)
marker_pixels=$(colour_count "$work/cpu.png")

xdotool type --delay 20 'less ~/page.txt'
xdotool key Return
page_drawn() { rm -f "$work/gpu.png"; poll 10 settled "$work/gpu.png" && [ "$(colour_count "$work/gpu.png")" -gt $((marker_pixels / 4)) ] && [ "$(colour_box "$work/gpu.png")" != "$marker" ]; }
wait_for 30 "the page with its emoji drawn" page_drawn
cpu_in_use || fail "a full-screen program switched to the GPU renderer where OpenGL runs in software"
e2e_screenshot terminal_renderer_fullscreen
# A selection made meanwhile shows at once.
xdotool mousemove --window "$window" 420 60 mousedown 1 mousemove --window "$window" 700 140 mouseup 1
selection_drawn() {
  rm -f "$work/selected.png"
  poll 10 settled "$work/selected.png" || return 1
  local differing
  differing=$(compare -metric AE -fuzz 10% "$work/gpu.png" "$work/selected.png" null: 2>&1 || true)
  [ "${differing%% *}" -gt 2000 ]
}
wait_for 30 "the selection drawn" selection_drawn

xdotool key q
wait_for 30 "the CPU renderer after less" cpu_in_use
# The marker's pixels, cut out of a shot, are the same as before the switches.
marker_back() {
  rm -f "$work/back.png"
  poll 10 settled "$work/back.png" || return 1
  convert "$work/cpu.png" -crop "$marker" +repage "$work/marker-before.png"
  convert "$work/back.png" -crop "$marker" +repage "$work/marker-after.png"
  local differing
  differing=$(compare -metric AE -fuzz 10% "$work/marker-before.png" "$work/marker-after.png" null: 2>&1 || true)
  [ "${differing%% *}" -lt 20 ]
}
wait_for 30 "the marker line back in its place" marker_back
# Keys still reach the shell after the switches.
xdotool type --delay 20 'touch ~/typed-after'
xdotool key Return
wait_for 30 "a command typed after the switches" test -f "$HOME/typed-after"
e2e_quit
e2e_pass
