#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ of the real application on an X server (run it
# under xvfb-run with a 1280x900 screen): three sessions, one with a locked name, the selected
# one's shell ended with status 3. Needs ImageMagick's `import`. Not part of the test suite.
#
# Usage: screenshots.sh PATH/TO/quillora OUTPUT_FOLDER [system|light|dark]
set -euo pipefail
app=$1
out=$2
appearance=${3:-system}
name=main-window
[ "$appearance" = system ] || name=main-window-$appearance
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-shots-XXXXXX")
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Quillora" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HOME/src/api"
chmod 700 "$XDG_RUNTIME_DIR"

mkdir -p "$XDG_CONFIG_HOME/Quillora"
printf '{"version": 1, "values": {"appearanceMode": {"type": "string", "value": "%s"}}}' "$appearance" \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

record() { # id name folder locked sortIndex
  printf '{"currentDirectoryPath": "%s", "expandedCodebaseRelativePaths": [], "id": "%s", "name": "%s", "nameLockedByUser": %s, "prefersCodebaseExpanded": false, "sortIndex": %s}' "$3" "$1" "$2" "$4" "$5"
}
cat >"$XDG_DATA_HOME/Quillora/sessions.json" <<JSON
{"selectedSessionID": "33333333-3333-4333-8333-333333333333", "sessions": [
 $(record 11111111-1111-4111-8111-111111111111 "Terminal 1" "$HOME" false 0),
 $(record 22222222-2222-4222-8222-222222222222 "api server" "$HOME/src/api" true 1),
 $(record 33333333-3333-4333-8333-333333333333 "build" "$HOME/src" false 2)
]}
JSON

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --classname '^quillora$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "no window" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 2
xdotool type --delay 30 'ls -la /usr/share/zsh'
xdotool key Return
sleep 1
xdotool type --delay 30 'exit 3'
xdotool key Return
for _ in $(seq 300); do
  rm -f "$work/state.json"
  "$app" --write-ui-state "$work/state.json" && grep -q session-exit-banner "$work/state.json" && break
  sleep 0.2
done
sleep 1
# Cut from the root window: `import -window ID` can deadlock against a window drawn with OpenGL.
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {printf "%dx%d+%d+%d", w, h, x, y}')
import -window root -crop "$geometry" +repage "$out/$name.png"
echo "wrote $out/$name.png"
