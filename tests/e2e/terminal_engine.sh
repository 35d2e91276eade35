#!/usr/bin/env bash
# End-to-end run of the terminal engine in the real application:
#   - a script run in the session prints line drawing (DEC special graphics), SGR colours in
#     both forms, wide and emoji characters, a hyperlink, REP, and the hostile sequences that
#     froze or crashed the previous engine (REP after a zero-width character, a CSI with 19
#     parameters);
#   - the engine's answers reach the program through the pseudo-terminal: the cursor position
#     (DSR 6) and the device attributes (DA1) the script reads back;
#   - a PNG image sent with the kitty graphics protocol and a sixel image are shown (screenshot);
#   - Ctrl+click on the link hands its address to xdg-open (a stand-in here);
#   - the session is still alive afterwards (the script's last line runs).
#
# Usage: terminal_engine.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

probe=$work/probe.zsh
out=$work/probe
cat >"$probe" <<'SCRIPT'
printf '\e[2J\e[H'
printf '\e(0lqqqqqqqqqqqqqqk\e(B  \e[1;31mbold red\e[0m \e[38;2;0;160;255mtruecolour\e[0m \e[38:5:208mcolon 208\e[0m\n'
printf '\e(0x\e(B line drawing \e(0x\e(B  \e[4:3mcurly\e[0m \e[2mfaint\e[0m \e[9mstrike\e[0m \e[7minverse\e[0m\n'
printf '\e(0mqqqqqqqqqqqqqqj\e(B  wide: 中文字符 emoji: 😀 👍\n'
printf '\e]8;;https://example.org/\e\\a hyperlink\e]8;;\e\\  rep: ab\e[5b\n'
printf '\u200b\e[b\e[;;;;;;;;;;;;;;;;;;;m\e[0;1;3;4;7;9;38;2;255;100;0;48;2;0;0;255;53m eighteen values \e[0m\n'
printf 'image: \e_Ga=T,f=100,i=1,q=2;%s\e\\' "$(base64 -w0 "$2")"
printf '\e[7;24Hsixel: '; cat "$3"
printf '\e[9;5H'
# Echo off before asking, or an answer arriving before read starts would be echoed.
stty -echo
printf '\e[6n'; IFS= read -r -d R reply; print -r -- "${reply#*\[}" >"$1.dsr"
printf '\e[c'; IFS= read -r -d c reply; print -r -- "${reply#*\[}" >"$1.da"
stty echo
printf '\e[11;1Hanswers: %s and %s\n' "$(<$1.dsr)" "$(<$1.da)"
print alive >"$1.alive"
SCRIPT

picture=$work/picture.png
convert -size 96x40 gradient:orange-purple "$picture"
sixel=$work/picture.six
convert -size 64x36 gradient:cyan-blue sixel:"$sixel"

# A stand-in for the desktop's opener: Ctrl+click on a link must hand it over.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

e2e_start_app
wait_for 30 "the first title" window_title_is "Terminal 1"
xdotool type --delay 30 "zsh $probe $out $picture $sixel"
xdotool key Return
wait_for 60 "the probe script to finish" test -f "$out.alive"
[ "$(cat "$out.dsr")" = "9;5" ] || fail "DSR 6 answered $(cat "$out.dsr"), not 9;5"
[ "$(cat "$out.da")" = "?62;4;22" ] || fail "DA1 answered $(cat "$out.da"), not ?62;4;22 (VT220, sixel, colour)"
kill -0 "$app_pid" || fail "the application ended"
e2e_screenshot terminal_engine

# Ctrl+click on "a hyperlink" (the terminal's fourth row, where the script printed it) opens its
# address. The terminal's text starts at (261, 50) in the window, in cells of about 9 by 20.
eval "$(xdotool getwindowgeometry --shell "$window")"
click_x=$((X + 261 + 30))
click_y=$((Y + 50 + 3 * 20 + 10))
xdotool mousemove "$click_x" "$click_y" keydown ctrl click 1 keyup ctrl
wait_for 30 "the link handed to xdg-open" test -s "$work/opened"
[ "$(cat "$work/opened")" = "https://example.org/" ] || fail "xdg-open got: $(cat "$work/opened")"

e2e_quit
e2e_pass
