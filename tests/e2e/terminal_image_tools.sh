#!/usr/bin/env bash
# End-to-end run of a real image tool in the real application (CPU renderer): kitty's icat
# (Debian's kitty package). It reads the text area's size in pixels from the pseudo-terminal
# (TIOCGWINSZ) and refuses to run without it, asks the terminal whether it takes the kitty
# graphics protocol, and then draws a 120x60 picture, magenta on the left and cyan on the
# right, at the picture's own size.
#
# A script in the session records the cell size the terminal reports (CSI 16 t) and the grid
# (stty size); the window size icat reads must be the grid times that cell. The window must then
# show the two halves side by side, each 60x60 pixels (to a cell's rounding).
#
# Usage: terminal_image_tools.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
command -v kitty >/dev/null || fail "kitty is not installed (scripts/packages.txt lists it)"

printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "cpu"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

picture=$work/picture.png
convert -size 60x60 xc:'#ff00ff' -size 60x60 xc:'#00ffff' +append "png:$picture"

probe=$work/probe.zsh
out=$work/probe
cat >"$probe" <<SCRIPT
printf '\e[2J\e[H'
stty -echo
printf '\e[16t'; IFS= read -r -d t reply; print -r -- "\${reply#*\[}" >$out.cell
stty echo
stty size >$out.grid
kitty +kitten icat --print-window-size >$out.window 2>&1
kitty +kitten icat --align left $picture 2>$out.errors
print \$? >$out.status
print done >$out.done
SCRIPT

e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"
wait_for 30 "the prompt" state_has '"text" : "~"'
xdotool type --delay 20 "zsh $probe"
xdotool key Return
wait_for 120 "icat to finish" test -f "$out.done"
[ "$(cat "$out.status")" = 0 ] || fail "icat failed: $(cat "$out.errors")"

# The cell size (CSI 6 ; height ; width t), the grid (rows columns) and icat's window size
# (WIDTHxHEIGHT in pixels).
IFS=';' read -r six cell_height cell_width <"$out.cell"
read -r rows columns <"$out.grid"
window_size=$(tr -d '\r\n' <"$out.window")
echo "cell ${cell_width}x${cell_height}, grid ${columns}x${rows}, icat's window ${window_size}"
[ "$six" = 6 ] && [ "$cell_width" -gt 0 ] && [ "$cell_height" -gt 0 ] || fail "CSI 16 t answered: $(cat -v "$out.cell")"
[ "$window_size" = "$((columns * cell_width))x$((rows * cell_height))" ] \
  || fail "icat reads a window of $window_size pixels, not the ${columns}x${rows} cells of ${cell_width}x${cell_height}"

# The picture's halves in the window, the sidebar painted over: their bounding boxes (W H X Y).
shot=$work/shot.png
box() {
  convert "$shot" -fill black -draw 'rectangle 0,0 261,4000' -fuzz 12% -fill black +opaque "$1" \
    -fill white -opaque "$1" -format '%@' info: | tr 'x+' '  '
}
count() {
  convert "$shot" -fill black -draw 'rectangle 0,0 261,4000' -fuzz 12% -fill black +opaque "$1" \
    -fill white -opaque "$1" -colorspace gray -format '%[fx:int(mean*w*h)]' info:
}
drawn() { e2e_window_shot "$shot" && [ "$(count '#ff00ff')" -gt 0 ] && [ "$(count '#00ffff')" -gt 0 ]; }
wait_for 30 "the picture to be drawn" drawn
read -r mw mh mx my <<<"$(box '#ff00ff')"
read -r cw ch cx cy <<<"$(box '#00ffff')"
echo "magenta ${mw}x${mh}+${mx}+${my} cyan ${cw}x${ch}+${cx}+${cy}"
within() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }
within "$mw" 60 "$cell_width" && within "$mh" 60 "$cell_height" || fail "the magenta half is ${mw}x${mh}, not 60x60"
within "$cw" 60 "$cell_width" && within "$ch" 60 "$cell_height" || fail "the cyan half is ${cw}x${ch}, not 60x60"
within "$cx" $((mx + mw)) 2 && within "$cy" "$my" 2 || fail "the cyan half is not right of the magenta one"
e2e_screenshot terminal-image-tools

e2e_quit
e2e_pass
