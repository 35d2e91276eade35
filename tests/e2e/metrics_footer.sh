#!/usr/bin/env bash
# End-to-end run of the activity footer on an X server (run it under xvfb-run):
#   - the footer says "Activity" and names the selected session;
#   - `yes > /dev/null` typed into the session makes the CPU figure climb (to about one core on
#     a quiet machine; at least 30 % on a crowded one) and the CPU histogram grow new bars;
#   - Ctrl-C stops it and the figure falls again.
#
# Usage: metrics_footer.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# The value of a widget's "text" in the window state, by object name.
widget_text() {
  python3 - "$state" "$1" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
for widget in state["widgets"]:
    if widget["id"] == sys.argv[2]:
        print(widget["text"])
        break
PY
}
cpu_percent() { write_state && widget_text metrics-cpu-value | tr -d '%<'; }
cpu_at_least() { local p; p=$(cpu_percent) && awk -v p="$p" -v min="$1" 'BEGIN { exit !(p + 0 >= min) }'; }
cpu_below() { local p; p=$(cpu_percent) && awk -v p="$p" -v max="$1" 'BEGIN { exit !(p + 0 < max) }'; }
bars() { widget_text metrics-cpu-histogram; }
bars_changed() { write_state && [ "$(bars)" != "$first" ]; }

e2e_start_app
wait_for 30 "the footer's title" state_has '"text" : "Activity"'
wait_for 30 "the session's name in the footer" state_has '"id" : "metrics-footer-session"'
[ "$(widget_text metrics-footer-session)" = "Terminal 1" ] || fail "the footer does not name Terminal 1"
grep -qF 'Measured across the \"Terminal 1\" session' "$state" || fail "no tooltip naming the measured tree"

xdotool type --delay 40 'yes > /dev/null'
xdotool key Return
wait_for 60 "the CPU figure to show the busy session" cpu_at_least 30
first=$(bars)
wait_for 30 "new bars in the CPU histogram" bars_changed
e2e_screenshot metrics_footer

xdotool key ctrl+c
wait_for 60 "the CPU figure to fall after Ctrl-C" cpu_below 10
e2e_quit
e2e_pass
