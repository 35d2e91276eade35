#!/usr/bin/env bash
# How fast one session echoes a key while another floods its terminal, in the real application
# on an X server of its own:
#
#     tests/e2e/run-on-xvfb bash bench/e2e/flood_latency.sh build/src/quillora [SAMPLES]
#     KINDS="sixels text" tests/e2e/run-on-xvfb bash bench/e2e/flood_latency.sh ...   # some floods only
#
# The first session runs a loop that prints one kind of output until told to stop: sixels of
# 4096 by 4096 pixels drawn in full (280 KB each), sixels that declare 99999 by 99999 pixels
# and draw four, 300,000 tiny kitty images, or plain text; the second session, shown with the
# sidebar hidden, gets SAMPLES keys (default 100) typed one at a time, and floodlatency.py
# times each echo (XTEST key, XGetImage polling of the echo's cells). Prints the machine, the
# idle figures and those under each flood: median, 99th percentile, the slowest and how many
# took over 100 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
e2e_setup "$1"
samples=${2:-100}

python3 - "$HOME" <<'PY'
import base64, pathlib, sys
home = pathlib.Path(sys.argv[1])
colours = b"".join(b"#%d;2;%d;%d;%d" % (c, c * 6, 100 - c * 6, (c * 37) % 100) for c in range(16))
bands = [b"".join(b"#%d!64%c" % ((band + k) % 16, 64 + (band * 5 + k) % 63) for k in range(64)) for band in range(683)]
(home / "sixels").write_bytes((b"\x1bPq" + colours + b"-".join(bands) + b"\x1b\\") * 4 + b"\r\n")
(home / "declared").write_bytes(b"\x1bPq\"1;1;99999;99999#1;2;0;100;0#1~~~~\x1b\\" * 20000 + b"\r\n")
(home / "kitty").write_bytes(b"".join(b"\x1b_Ga=t,q=2,f=24,s=1,v=1;" + base64.b64encode(bytes([i % 256, 7, 9])) + b"\x1b\\"
                                      for i in range(300000)))
(home / "text").write_bytes(b"".join(b"line %d of a long listing, with some words after the number\r\n" % i for i in range(200000)))
PY
cat >"$HOME/flood.sh" <<'SH'
rm -f "$HOME/stop" "$HOME/flood-done" "$HOME/flood-count"
n=0
while [ ! -e "$HOME/stop" ]; do
  cat "$HOME/$1"
  n=$((n + 1))
  echo "$n" >"$HOME/flood-count.new" && mv "$HOME/flood-count.new" "$HOME/flood-count"
done
echo done >"$HOME/flood-done"
SH

e2e_start_app
xdotool windowsize --sync "$window" 1280 900 2>/dev/null || true
xdotool windowfocus --sync "$window"
wait_for 30 "the first prompt" state_has '"text" : "~'
xdotool key --clearmodifiers ctrl+shift+t
wait_for 30 "the second session" has_sessions 2
selected() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["selectedSessionID"])' "$sessions"; }
second=$(selected)
selected_is() { [ "$(selected)" = "$1" ]; }
# Only the terminal changes on screen: the sidebar shows the other session's activity.
xdotool key --clearmodifiers ctrl+shift+s
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/floodlatency.py" "$window" "$samples" idle "$work/echo-place"

for kind in ${KINDS:-sixels declared kitty text}; do
  xdotool key --clearmodifiers alt+1
  xdotool type --delay 20 "sh ~/flood.sh $kind"
  xdotool key Return
  wait_for 120 "the $kind flood to start" test -s "$HOME/flood-count"
  xdotool key --clearmodifiers alt+2
  wait_for 600 "the second session on screen" selected_is "$second"
  python3 "$here/floodlatency.py" "$window" "$samples" "$kind" "$work/echo-place"
  touch "$HOME/stop"
  wait_for 300 "the $kind flood to end" test -e "$HOME/flood-done"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
e2e_quit
