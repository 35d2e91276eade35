#!/usr/bin/env bash
# End-to-end: output that once crashed or froze the terminal, printed by a real shell in the
# real application under Xvfb. For each hostile stream the session runs
#     cat h/N; echo alive-N; cd a/N
# and the application must report the new folder (the shell's OSC 7, which comes after the
# whole stream in the same output) within seconds, answer a second launch, and keep its memory
# bounded. Streams: huge and unterminated OSC, CSIs with 17 and more parameters (plain, colon,
# private and intermediate forms), REP after nothing, after a zero-width and after a wide
# character, DCS and APC floods, invalid UTF-8, alternate-screen toggling, scroll-region
# abuse, a cursor sent far away, a saved cursor restored through ESC CR 8 after the window
# shrank, sixels that declare 99999 by 99999 pixels and draw four (39 bytes each), sixels of
# 4096 by 4096 pixels drawn in full, and 300,000 tiny kitty images.
#
# Then one session floods its terminal with those images in a loop while a second one must
# keep answering: each command typed there is echoed, and the flood has gone on meanwhile.
# Last, a program asks the terminal through the kitty graphics protocol about files it may not
# learn of (a root-only file, a private one, a missing one, slices at offsets, a marked
# temporary file and a shared memory object that hold no image): every answer is the same, and
# nothing is deleted.
#
# Usage: hostile_streams.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

streams=$HOME/h
mkdir -p "$streams" "$HOME/a"
python3 - "$streams" <<'PY'
import base64, sys, pathlib
out = pathlib.Path(sys.argv[1])


def big_sixel():
    """A 4096 by 4096 picture drawn in full: each band a run of colours across the width."""
    colours = b"".join(b"#%d;2;%d;%d;%d" % (c, c * 6, 100 - c * 6, (c * 37) % 100) for c in range(16))
    bands = []
    for band in range(683):
        bands.append(b"".join(b"#%d!64%c" % ((band + k) % 16, 64 + (band * 5 + k) % 63) for k in range(64)))
    return b"\x1bPq" + colours + b"-".join(bands) + b"\x1b\\"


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
    b"\x1bPq\"1;1;99999;99999#1;2;0;100;0#1~~~~\x1b\\" * 10000 + b"\r\n",       # declared, not drawn
    big_sixel() * 3 + b"\r\n",                                                  # 4096x4096, drawn
    b"".join(b"\x1b_Ga=t,q=2,f=24,s=1,v=1;" + base64.b64encode(bytes([i % 256, 7, 9])) + b"\x1b\\"
             for i in range(300000)),                                        # tiny kitty images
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

# One session floods its terminal with images, over and over; a second one must keep
# answering meanwhile. (How fast it answers is measured by bench/e2e/flood_latency.sh.)
cat >"$HOME/flood.sh" <<'SH'
n=0
while [ ! -e "$HOME/stop" ]; do
  cat "$HOME/h/13" "$HOME/h/12"
  n=$((n + 1))
  echo "$n" >"$HOME/flood-count.new" && mv "$HOME/flood-count.new" "$HOME/flood-count"
done
echo done >"$HOME/flood-done"
SH
xdotool type --delay 30 'sh ~/flood.sh'
xdotool key Return
wait_for 60 "the flood to start" test -s "$HOME/flood-count"
xdotool key --clearmodifiers ctrl+shift+t
wait_for 30 "the second session" has_sessions 2
# A row of the visible terminal that reads exactly TEXT (the command line that typed it holds
# more).
echoed() { write_state && grep -qF "\\n$1\\n" "$state"; }
flooded_since() { [ "$(cat "$HOME/flood-count")" -gt "$1" ]; }
started=$(cat "$HOME/flood-count")
for k in 1 2 3; do
  xdotool type --delay 30 "echo answer-$k"
  xdotool key Return
  wait_for 30 "the second session to answer ($k) while the first floods" echoed "answer-$k"
  [ ! -e "$HOME/flood-done" ] || fail "the flood ended early"
done
wait_for 60 "the flood to go on meanwhile" flooded_since "$started"
touch "$HOME/stop"
wait_for 120 "the flood to end" test -e "$HOME/flood-done"
kill -0 "$app_pid" || fail "the application ended during the flood"
grown=$(($(rss_kib) - baseline))
[ "$grown" -lt $((600 * 1024)) ] || fail "memory grew by $grown KiB in the flood"

# A program asks about files through the kitty graphics protocol; every answer is the one a
# missing file gets, and the temporary file and shared memory object it named stay.
cat >"$HOME/probe.py" <<'PY'
import base64, os, select, sys, termios, tty
out, home = sys.argv[1], os.environ["HOME"]
private = os.path.join(home, "private-key")
with open(private, "wb") as f:
    f.write(b"s" * 411)
os.chmod(private, 0o600)
marked = "/tmp/quillora-e2e-%d-tty-graphics-protocol.rgb" % os.getpid()
with open(marked, "wb") as f:
    f.write(b"no image")
shared = "/quillora-e2e-%d-tty-graphics-protocol" % os.getpid()
with open("/dev/shm" + shared, "wb") as f:
    f.write(b"x" * 13)
cases = [
    ("a root-only file", "t=f,f=100", "/etc/shadow"),
    ("a root-only file as pixels", "t=f,f=24,s=1,v=1,S=3", "/etc/shadow"),
    ("a private file", "t=f,f=100", private),
    ("a private file as pixels of its size", "t=f,f=24,s=137,v=1", private),
    ("a slice within a private file", "t=f,f=24,s=1,v=1,O=400,S=3", private),
    ("a slice past a private file's end", "t=f,f=24,s=1,v=1,O=420,S=3", private),
    ("a missing file", "t=f,f=100", os.path.join(home, "missing")),
    ("a marked temporary file that is no image", "t=t,f=24,s=2,v=2", marked),
    ("a shared memory object that is no image", "t=s,f=24,s=2,v=2", shared),
]
tty_fd = os.open("/dev/tty", os.O_RDWR)
saved = termios.tcgetattr(tty_fd)
tty.setraw(tty_fd)
lines = []
try:
    for number, (what, keys, name) in enumerate(cases, 1):
        os.write(tty_fd, b"\x1b_Ga=q,i=%d,%s;%s\x1b\\" % (number, keys.encode(), base64.b64encode(name.encode())))
        reply = b""
        while not reply.endswith(b"\x1b\\") and select.select([tty_fd], [], [], 60)[0]:
            reply += os.read(tty_fd, 1)
        lines.append("%s|%s" % (what, reply.decode(errors="replace")[3:-2]))
finally:
    termios.tcsetattr(tty_fd, termios.TCSADRAIN, saved)
lines.append("marked file kept|%s" % os.path.exists(marked))
lines.append("shared memory kept|%s" % os.path.exists("/dev/shm" + shared))
os.remove(marked)
os.remove("/dev/shm" + shared)
with open(out + ".new", "w") as f:
    f.write("\n".join(lines) + "\n")
os.rename(out + ".new", out)
PY
xdotool type --delay 30 "python3 ~/probe.py ~/probe-answers"
xdotool key Return
wait_for 60 "the file probe's answers" test -s "$HOME/probe-answers"
number=0
while IFS='|' read -r what answer; do
  case "$what" in
    *kept) [ "$answer" = True ] || fail "$what: $answer" ;;
    *) number=$((number + 1))
       [ "$answer" = "i=$number;EBADF:could not read the image data" ] || fail "$what answered: $answer" ;;
  esac
done <"$HOME/probe-answers"
[ "$number" -eq 9 ] || fail "the probe asked $number questions: $(cat "$HOME/probe-answers")"

e2e_quit
e2e_pass
