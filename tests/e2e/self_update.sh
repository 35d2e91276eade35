#!/usr/bin/env bash
# End-to-end self-update of an installed copy, served from 127.0.0.1:
#   - an installed tree (ROOT/versions/V/..., ROOT/current -> versions/V) of this build; with no
#     feed configured, Check for Updates says that updates aren't set up for this copy;
#   - the build's second release (quillora_update_fixture: the same application reporting a
#     later version, built once with the rest of the build), packed and signed by
#     scripts/pack-release with a key pair made here, and a feed for it on a loopback server
#     that holds the download half way until the test has seen its progress;
#   - Settings (Ctrl+Shift+,), Check for Updates, Proceed: the download shows bytes and percent,
#     the application quits, `current` moves to the new version, the new copy starts, removes
#     the result file and the old folder;
#   - the old release offered as a newer version (its own valid signatures, a forged version in
#     the feed) is refused, its archive removed, `current` stays, and the next check does not
#     offer it again.
#
# Usage: self_update.sh PATH/TO/quillora BUILD_DIR; the build's test settings name the second
# release in QUILLORA_UPDATE_FIXTURE and its version in QUILLORA_UPDATE_FIXTURE_VERSION.
# Every wait polls for an event (a file, a process, a window state) with a generous limit.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tool=$build/tools/release/quillora_release_tool
fixture=${QUILLORA_UPDATE_FIXTURE:-}
new_version=${QUILLORA_UPDATE_FIXTURE_VERSION:-}
[ -x "$tool" ] || fail "no release tool at $tool"
[ -x "$fixture" ] && [ -n "$new_version" ] || fail "no second release (QUILLORA_UPDATE_FIXTURE=$fixture)"
old_version=$(sed -n 's/^QUILLORA_VERSION:STRING=//p' "$build/CMakeCache.txt")
forged_version=99.0

"$tool" keygen "$work/keys"
serve=$work/serve
mkdir -p "$serve"
# The feed server: files from $serve; the new release is held after its first half until
# $work/release-go exists.
cat >"$work/server.py" <<'PY'
import http.server, os, sys, time
serve, go, port_file = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=serve, **kwargs)
    def do_GET(self):
        if self.path != "/new.tar.gz":
            return super().do_GET()
        body = open(os.path.join(serve, "new.tar.gz"), "rb").read()
        half = (len(body) + 1) // 2
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:half])
        self.wfile.flush()
        while not os.path.exists(go):
            time.sleep(0.05)
        self.wfile.write(body[half:])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
PY
python3 "$work/server.py" "$serve" "$work/release-go" "$work/port" >"$work/http.log" 2>&1 &
e2e_track $!
wait_for 60 "the feed server's port in $work/port" test -s "$work/port"
base="http://127.0.0.1:$(cat "$work/port")"

# The installed copy: this build, packed as a release (kept for the forged feed below) and
# unpacked where an installation keeps it.
"$source_dir/scripts/pack-release" "$build" "$work/keys/secret.key" "$serve/old.tar.gz" "$base/old.tar.gz" >"$work/old-feed.json"
root=$work/opt
mkdir -p "$root/versions/$old_version"
tar -xzf "$serve/old.tar.gz" -C "$root/versions/$old_version"
ln -s "versions/$old_version" "$root/current"
"$source_dir/scripts/pack-release" "$build" "$work/keys/secret.key" "$serve/new.tar.gz" "$base/new.tar.gz" \
  "$fixture" "$new_version" >"$serve/update-feed.json"
new_size=$(stat -c %s "$serve/new.tar.gz")

defaults=$XDG_CONFIG_HOME/Quillora/defaults.json
unset QUILLORA_RESOURCES
app=$root/current/bin/quillora

find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
settings_shows() { state_has "\"text\" : \"$1\""; }
# press_check: a click on the middle of "Check for Updates".
press_check() {
  wait_for 60 "the window state" write_state
  local json x y
  json=$(jq -c 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == "check-for-updates-button"))' "$state")
  [ -n "$json" ] && [ "$json" != null ] || fail "no Check for Updates button in the window state"
  x=$(jq -r '.x + (.width / 2 | floor)' <<<"$json")
  y=$(jq -r '.y + (.height / 2 | floor)' <<<"$json")
  xdotool mousemove --window "$settings" "$x" "$y" click 1
}
# open_updates VERSION: Settings on its Updates tab, showing the running VERSION.
open_updates() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+shift+comma
  wait_for 60 "the settings window" find_settings
  wait_for 60 "the Updates tab of version $1" settings_shows "Version $1"
}

# A copy with no feed says so.
cat >"$defaults" <<JSON
{"version": 1, "values": {"settings.selectedTab": {"type": "string", "value": "updates"}}}
JSON
e2e_start_app
open_updates "$old_version"
press_check
wait_for 60 "the sentence for a copy without a feed" settings_shows "Updates aren't set up for this copy."
e2e_screenshot self-update-not-set-up "$settings"
xdotool windowfocus --sync "$window"
e2e_quit

cat >"$defaults" <<JSON
{"version": 1, "values": {
  "settings.selectedTab": {"type": "string", "value": "updates"},
  "appUpdater.feedURL": {"type": "string", "value": "$base/update-feed.json"},
  "appUpdater.publicKey": {"type": "string", "value": "$(tr -d '\n' <"$work/keys/public.key")"}
}}
JSON
e2e_start_app
open_updates "$old_version"
# Check for Updates, then Proceed in the popover (it has the keyboard).
press_check
wait_for 60 "the confirmation" state_has '"id" : "update-proceed-button"'
e2e_screenshot self-update-confirmation "$settings"
xdotool key space

# Half the release has arrived and the server holds the rest: the status line counts it.
halfway() { write_state && grep -qE "\"text\" : \"Downloading Quillora ${new_version//./\\.}\\.\\.\\. [0-9.]+ MB of [0-9.]+ MB \\(50%\\)\"" "$state"; }
wait_for 60 "the progress of the held download (50% of $new_size bytes)" halfway
e2e_screenshot self-update-downloading "$settings"
touch "$work/release-go"

# The application quits, the link moves, the new copy starts.
old_pid=$app_pid
old_gone() { ! kill -0 "$old_pid" 2>/dev/null; }
wait_for 180 "the application to quit for the update" old_gone
wait "$old_pid" 2>/dev/null || true
app_pid=""
link_moved() { [ "$(readlink "$root/current")" = "versions/$new_version" ]; }
wait_for 120 "the current link to move to versions/$new_version" link_moved
new_running() { new_pid=$(pgrep -f "^$root/current/bin/quillora" | head -n1) && [ -n "$new_pid" ]; }
wait_for 120 "the new copy to start" new_running
app_pid=$new_pid
wait_for 120 "the new window" find_window
result=$XDG_DATA_HOME/Quillora/Updates/last-install-result.log
result_consumed() { [ ! -e "$result" ]; }
wait_for 60 "the new copy to read the result" result_consumed
old_removed() { [ ! -e "$root/versions/$old_version" ]; }
wait_for 60 "the old version to be removed" old_removed

# The old release, with its own valid signatures, offered as a newer version: refused, its
# archive removed, and not offered again.
python3 - "$work/old-feed.json" "$forged_version" >"$serve/update-feed.json" <<'PY'
import json, sys
feed = json.load(open(sys.argv[1]))
feed["version"] = sys.argv[2]
print(json.dumps(feed))
PY
open_updates "$new_version"
press_check
wait_for 60 "the confirmation of the forged release" state_has '"id" : "update-proceed-button"'
xdotool key space
refusal="The update's signature is not valid; it was not installed."
wait_for 60 "the refusal" settings_shows "$refusal"
e2e_screenshot self-update-refused "$settings"
link_moved || fail "the refused release moved the current link"
[ ! -e "$root/versions/$forged_version" ] || fail "the refused release was unpacked"
refused_archives=$(find "$XDG_DATA_HOME/Quillora/Updates" -name "*Quillora-$forged_version*")
[ -z "$refused_archives" ] || fail "the refused archive was kept: $refused_archives"
press_check
wait_for 60 "the next check to name the refused release" settings_shows "Quillora $forged_version was refused earlier. $refusal"
state_has '"id" : "update-proceed-button"' && fail "the refused release was offered again"

# Quit the new copy (not a child of this script, so it is watched by pid).
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+shift+q
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 60 "the updated application to quit" app_gone
app_pid=""
e2e_pass
