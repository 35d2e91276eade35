#!/usr/bin/env bash
# End-to-end self-update of an installed copy, served from 127.0.0.1:
#   - an installed tree (ROOT/versions/V/..., ROOT/current -> versions/V) of this build;
#   - a second build of the application that reports another version, packed and signed by
#     scripts/pack-release with a key pair made here, and a feed for it on a loopback server;
#   - Settings (Ctrl+Shift+,), Check for Updates, Proceed: the application quits, `current`
#     moves to the new version, the new copy starts, removes the result file and the old folder;
#   - a tampered release is refused with the signature sentence and `current` stays.
#
# Usage: self_update.sh PATH/TO/quillora BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tool=$build/tools/release/quillora_release_tool
[ -x "$tool" ] || fail "no release tool at $tool"
new_version=9.9.9
old_version=$(sed -n 's/^QUILLORA_VERSION:STRING=//p' "$build/CMakeCache.txt")

# The release to update to: the same sources, another version. Beside the main build, so the
# compiler cache serves every object but main.cpp.
# The same flags as the main build, so every object but main.cpp is a cache hit.
update_build="$build-update"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cmake -S "$source_dir" -B "$update_build" -G Ninja -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
  -DQUILLORA_WERROR="$(cached QUILLORA_WERROR)" -DQUILLORA_VERSION=$new_version \
  -DQUILLORA_BUILD_TESTS=OFF -DQUILLORA_BUILD_BENCHMARKS=OFF >"$work/update-build.log" 2>&1 ||
  { cat "$work/update-build.log" >&2; fail "could not configure the update build"; }
cmake --build "$update_build" --target quillora quillora_release_tool >>"$work/update-build.log" 2>&1 ||
  { tail -50 "$work/update-build.log" >&2; fail "could not build the update"; }

"$tool" keygen "$work/keys"
serve=$work/serve
mkdir -p "$serve"
python3 -m http.server 0 --bind 127.0.0.1 --directory "$serve" >"$work/http.log" 2>&1 &
e2e_track $!
port_is_known() { port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/http.log" | head -n1); [ -n "$port" ]; }
wait_for 30 "the feed server" port_is_known
base="http://127.0.0.1:$port"

# The installed copy: this build, packed the same way.
"$source_dir/scripts/pack-release" "$build" "$work/keys/secret.key" "$work/old.tar.gz" "$base/old.tar.gz" >/dev/null
root=$work/opt
mkdir -p "$root/versions/$old_version"
tar -xzf "$work/old.tar.gz" -C "$root/versions/$old_version"
ln -s "versions/$old_version" "$root/current"
"$source_dir/scripts/pack-release" "$update_build" "$work/keys/secret.key" "$serve/new.tar.gz" "$base/new.tar.gz" \
  >"$serve/update-feed.json"

cat >"$XDG_CONFIG_HOME/Quillora/defaults.json" <<JSON
{"version": 1, "values": {
  "settings.selectedTab": {"type": "string", "value": "updates"},
  "appUpdater.feedURL": {"type": "string", "value": "$base/update-feed.json"},
  "appUpdater.publicKey": {"type": "string", "value": "$(tr -d '\n' <"$work/keys/public.key")"}
}}
JSON
unset QUILLORA_RESOURCES
app=$root/current/bin/quillora
e2e_start_app

settings_shows() { state_has "\"text\" : \"$1\""; }
# Settings, then Check for Updates (the button has the focus), then Proceed in the popover.
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the Updates tab" settings_shows "Version $old_version"
xdotool key space
wait_for 30 "the confirmation" state_has '"id" : "update-proceed-button"'
e2e_screenshot self-update-confirmation root
xdotool key space

# The application quits, the link moves, the new copy starts.
old_pid=$app_pid
deadline=$(e2e_deadline 120)
while kill -0 "$old_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the application did not quit for the update"
  sleep 0.2
done
wait "$old_pid" 2>/dev/null || true
app_pid=""
link_moved() { [ "$(readlink "$root/current")" = "versions/$new_version" ]; }
wait_for 60 "the current link to move" link_moved
new_running() { new_pid=$(pgrep -f "^$root/current/bin/quillora" | head -n1) && [ -n "$new_pid" ]; }
wait_for 60 "the new copy to start" new_running
app_pid=$new_pid
wait_for 60 "the new window" find_window
result=$XDG_DATA_HOME/Quillora/Updates/last-install-result.log
result_consumed() { [ ! -e "$result" ]; }
wait_for 60 "the new copy to read the result" result_consumed
old_removed() { [ ! -e "$root/versions/$old_version" ]; }
wait_for 60 "the old version to be removed" old_removed
xdotool windowfocus --sync "$window"

# A tampered release of a later version is refused and changes nothing.
cp "$serve/new.tar.gz" "$serve/tampered.tar.gz"
printf 'x' | dd of="$serve/tampered.tar.gz" bs=1 seek=100 conv=notrunc status=none
size=$(stat -c %s "$serve/tampered.tar.gz")
sha=$(sha256sum "$serve/tampered.tar.gz" | cut -d' ' -f1)
signature=$(sed -n 's/.*"signature": "\([^"]*\)".*/\1/p' "$serve/update-feed.json")
printf '{"version": "9.9.10", "downloadURL": "%s", "sha256": "%s", "fileSize": %s, "signature": "%s"}\n' \
  "$base/tampered.tar.gz" "$sha" "$size" "$signature" >"$serve/update-feed.json"
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the Updates tab of the new copy" settings_shows "Version $new_version"
xdotool key space
wait_for 30 "the confirmation of the tampered release" state_has '"id" : "update-proceed-button"'
xdotool key space
wait_for 60 "the refusal" settings_shows "The update's signature is not valid; it was not installed."
e2e_screenshot self-update-refused root
link_moved || fail "the refused release moved the current link"
[ ! -e "$root/versions/9.9.10" ] || fail "the refused release was unpacked"

# Quit the new copy from its main window (not a child of this script, so it is watched by pid).
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+shift+q
quit_deadline=$(e2e_deadline 60)
while kill -0 "$app_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$quit_deadline" ] || fail "the updated application did not quit"
  sleep 0.2
done
app_pid=""
rm -rf "$update_build"
e2e_pass
