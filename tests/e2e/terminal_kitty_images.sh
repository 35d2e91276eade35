#!/usr/bin/env bash
# End-to-end run of the kitty graphics protocol in the real application (CPU renderer): a
# script in the session sends
#   - a red PNG from a temporary file (t=t, "tty-graphics-protocol" in its name) at row 3,
#     column 2, scaled to 4x2 cells; the file is deleted once read;
#   - green pixels compressed with zlib (o=z) at row 3, column 10, 4x2 cells;
#   - a blue PNG from a file (t=f) placed with p=1 at row 6, column 2, then placed again with
#     the same p=1 at row 6, column 10, 3x1 cells: the placement moves;
#   - a yellow image at row 8, column 2, deleted again (a=d, d=I);
#   - two queries whose answers it reads back: a good image is OK, a missing file gets the
#     one answer every unreadable file gets.
# The window then shows red, green and blue where they were placed and no yellow: the red
# image's box gives the cell size and where the cells start.
#
# Usage: terminal_kitty_images.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "cpu"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

temporary=$work/image-tty-graphics-protocol-red.png
convert -size 8x8 xc:'#ff0000' "png:$temporary"
# A plain file is read only as a PNG (raw pixels come in the command or a temporary file).
blue=$work/blue.png
convert -size 8x8 xc:'#0000ff' "png:$blue"
green=$(python3 -c 'import base64, zlib; print(base64.b64encode(zlib.compress(bytes([0, 255, 0]) * 64)).decode())')
yellow=$(convert -size 8x8 xc:'#ffff00' png:- | base64 -w0)

probe=$work/probe.zsh
out=$work/probe
cat >"$probe" <<SCRIPT
b64() { print -rn -- "\$1" | base64 -w0 }
# The queries first, at the row the prompt comes back to; the images with the cursor hidden,
# so that no frame shows it among them.
printf '\e[2J\e[12;1H'
stty -echo
printf '\e_Ga=q,i=31,f=100;%s\e\\\\' '$yellow'; IFS= read -r -d '\\' reply; print -r -- "\${reply#*_G}" >$out.query
printf '\e_Ga=q,i=32,t=f,f=100;%s\e\\\\' "\$(b64 $work/missing.png)"; IFS= read -r -d '\\' reply; print -r -- "\${reply#*_G}" >$out.missing
stty echo
printf '\e[?25l'
printf '\e[3;2H\e_Ga=T,q=2,t=t,f=100,c=4,r=2,C=1;%s\e\\\\' "\$(b64 $temporary)"
printf '\e[3;10H\e_Ga=T,q=2,o=z,f=24,s=8,v=8,c=4,r=2,C=1;%s\e\\\\' '$green'
printf '\e_Ga=t,q=2,i=3,t=f,f=100;%s\e\\\\' "\$(b64 $blue)"
printf '\e[6;2H\e_Ga=p,q=2,i=3,p=1,c=3,r=1,C=1\e\\\\'
printf '\e[6;10H\e_Ga=p,q=2,i=3,p=1,c=3,r=1,C=1\e\\\\'
printf '\e[8;2H\e_Ga=T,q=2,i=4,f=100,c=4,r=2,C=1;%s\e\\\\' '$yellow'
printf '\e_Ga=d,d=I,i=4\e\\\\'
printf '\e[12;1H\e[?25h'
print done >$out.done
SCRIPT

e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"
wait_for 30 "the prompt" state_has '"text" : "~"'
xdotool type --delay 20 "zsh $probe"
xdotool key Return
wait_for 60 "the probe script to finish" test -f "$out.done"
[ ! -e "$temporary" ] || fail "the temporary file was not deleted"
[ -e "$blue" ] || fail "the file sent with t=f was deleted"
[ "$(cat "$out.query")" = "i=31;OK"$'\e' ] || fail "the query answered: $(cat -v "$out.query")"
[ "$(cat "$out.missing")" = "i=32;EBADF:could not read the image data"$'\e' ] || fail "the missing file's query answered: $(cat -v "$out.missing")"

# The pixels of one colour in the window, the sidebar painted over: as a white mask, their
# bounding box (W H X Y) and their count.
shot=$work/shot.png
mask() {
  local colour=$1
  shift
  convert "$shot" -fill black -draw 'rectangle 0,0 261,4000' -fuzz 12% -fill black +opaque "$colour" \
    -fill white -opaque "$colour" "$@"
}
box() { mask "$1" -format '%@' info: | tr 'x+' '  '; }
count() { mask "$1" -colorspace gray -format '%[fx:int(mean*w*h)]' info:; }
drawn() { e2e_window_shot "$shot" && [ "$(count '#0000ff')" -gt 0 ]; }
wait_for 30 "the images to be drawn" drawn
read -r rw rh rx ry <<<"$(box '#ff0000')"
read -r gw gh gx gy <<<"$(box '#00ff00')"
read -r bw bh bx by <<<"$(box '#0000ff')"
yellow_pixels=$(count '#ffff00')
echo "red ${rw}x${rh}+${rx}+${ry} green ${gw}x${gh}+${gx}+${gy} blue ${bw}x${bh}+${bx}+${by} yellow pixels $yellow_pixels"

# The red image covers 4x2 cells: a cell is rw/4 wide and rh/2 high (cells may be a fraction of
# a pixel wide, so positions are computed from the whole box).
near() { [ $(($1 - $2)) -le 2 ] && [ $(($2 - $1)) -le 2 ]; }
[ "$(count '#ff0000')" -gt 0 ] || fail "no red image drawn"
[ "$rw" -ge 20 ] && [ "$rw" -le 80 ] && [ "$rh" -ge 20 ] && [ "$rh" -le 80 ] || fail "the red image is ${rw}x${rh}: not 4x2 cells"
near "$gx" $((rx + 2 * rw)) && near "$gy" "$ry" && near "$gw" "$rw" && near "$gh" "$rh" \
  || fail "the green image is at ${gw}x${gh}+${gx}+${gy}, not 8 cells right of the red one"
near "$bx" $((rx + 2 * rw)) && near "$by" $((ry + 3 * rh / 2)) && near "$bw" $((3 * rw / 4)) && near "$bh" $((rh / 2)) \
  || fail "the blue image is at ${bw}x${bh}+${bx}+${by}, not only where its placement moved to"
[ "$yellow_pixels" -eq 0 ] || fail "the deleted yellow image is still drawn ($yellow_pixels pixels)"
e2e_screenshot terminal-kitty-images

e2e_quit
e2e_pass
