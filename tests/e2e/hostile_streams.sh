#!/usr/bin/env bash
# End-to-end: output that once crashed or froze the terminal, printed by a real shell in the
# real application under Xvfb. For each hostile stream the session runs
#     cat h/N; echo alive-N; cd a/N
# and the application must report the new folder (the shell's OSC 7, which comes after the
# whole stream in the same output) within seconds, answer a second launch, and keep its memory
# bounded. Streams: huge and unterminated OSC, CSIs with 17 and more parameters (plain, colon,
# private and intermediate forms), REP after nothing, after a zero-width and after a wide
# character, DCS and APC floods, invalid UTF-8, alternate-screen toggling, scroll-region
# abuse, a cursor sent far away, and a saved cursor restored through ESC CR 8 after the window
# shrank.
#
# Usage: hostile_streams.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

streams=$HOME/h
mkdir -p "$streams" "$HOME/a"
python3 - "$streams" <<'PY'
import sys, pathlib
out = pathlib.Path(sys.argv[1])
streams = [
    b"\x1b]0;" + b"A" * (8 << 20),                                            # unterminated, 8 MiB
    b"\x1b]2;" + b"B" * (1 << 20) + b"\x07\x1b]1337;QuilloraPrompt=" + b"C" * 100000 + b"\x07",
    b"\x1b[;;;;;;;;;;;;;;;;m" * 1000 + b"\x1b[0;1;3;4;7;9;38;2;255;100;0;48;2;0;0;255;53mstyled\x1b[m\r\n",
    b"\x1b[4:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1m\x1b[?" + b"1;" * 40 + b"h\x1b[>" + b"1;" * 40 + b"c"
    + b"\x1b[" + b"1;" * 40 + b" q\x1b[m\r\n",
    b"\x1bc\x1b[5b\xe2\x80\x8b\x1b[b\xe2\x80\x8b\x1b[999999999b\xe4\xb8\xad\x1b[65535b\r\n",
    b"\x1bP" + b"q#0;2;0;0;0" * 400000 + b"\x1b\\\x1b_" + b"G" * (4 << 20) + b"\x1b\\",
    bytes((0x80 + (i * 37) % 0x80) for i in range(1 << 20)) + b"\xf4\x90\x80\x80\xed\xa0\x80\xc0\xaf\r\n",
    b"\x1b[?1049h\x1b[?1049l\x1b[?47h\x1b[?47l" * 50000,
    b"\x1b[5;2r\x1b[999;1r\x1b[?6h\x1b[2;3r" + b"x\n" * 100000 + b"\x1b[r\x1b[?6l\x1b[?69h\x1b[5;2s\x1b[?69l",
    b"\x1b[99999;99999H\x1b[99999C\x1b[99999B\x1b[99999@\x1b[99999L\x1b[99999M\x1b[99999X\x1b[99999S\x1b[99999T"
    + b"far\x1b[H",
    b"\x1b[40;3H\x1b7\x1b[?1049h\x1b7\x1b[?1049l",                              # saved far down
    b"\x1b\r8X\x1b#6\x1b#8\x1b\x7f8\x1b\xc38\x1b[H\x1b[2J",                     # restored after a shrink
]
for n, data in enumerate(streams):
    (out / str(n)).write_bytes(data)
PY
count=$(ls "$streams" | wc -l)

e2e_start_app
# Tall enough for row 40 before the shrink.
xdotool windowsize --sync "$window" 1100 900 || true
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+l

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }
reported_folder_is() { grep -qF "\"currentDirectoryPath\" : \"$1\"" "$sessions"; }

xdotool type --delay 30 'cd a'
xdotool key Return
wait_for 30 "the session in the stream folder" reported_folder_is "$HOME/a"
baseline=$(rss_kib)

for ((n = 0; n < count; n++)); do
  mkdir -p "$HOME/a/$n"
  if [ "$n" -eq 11 ]; then
    # The cursor was saved on row 40; the window now shrinks to a handful of rows.
    xdotool windowsize --sync "$window" 700 200 || true
    xdotool windowfocus --sync "$window"
  fi
  xdotool type --delay 30 "cat ../h/$n; echo alive-$n; cd $n"
  xdotool key Return
  wait_for 30 "the application to get through stream $n" reported_folder_is "$HOME/a/$n"
  kill -0 "$app_pid" || fail "the application ended on stream $n"
  wait_for 30 "an answer to a second launch after stream $n" write_state
  xdotool type --delay 30 'cd ..'
  xdotool key Return
  wait_for 30 "the way back from stream $n" reported_folder_is "$HOME/a"
  grown=$(($(rss_kib) - baseline))
  [ "$grown" -lt $((600 * 1024)) ] || fail "memory grew by $grown KiB by stream $n"
done

xdotool windowsize --sync "$window" 1100 700 || true
xdotool windowfocus --sync "$window"
xdotool type --delay 30 'clear; echo alive'
xdotool key Return
wait_for 30 "the window state" write_state
e2e_screenshot hostile_streams
e2e_quit
e2e_pass
