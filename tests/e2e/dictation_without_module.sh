#!/usr/bin/env bash
# End-to-end run of the application without its dictation module (a copy of the executable
# alone in a folder), on an X server:
#   - it starts, and its session runs commands as ever;
#   - the toolbar's microphone, clicked, says under itself that dictation isn't available and
#     why: the module is not installed, with the two places it was looked for (beside the
#     executable and in the installed tree's library folder);
#   - the settings' dictation rows show the same message after the microphone test is tried.
#
# Usage: dictation_without_module.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
# The executable's folder as the application sees it (the kernel's path, links resolved).
folder=$(realpath "$work")/bin
mkdir -p "$folder"
cp "$app" "$folder/quillora"
app=$folder/quillora
defaults=$XDG_CONFIG_HOME/Quillora/defaults.json
printf '{"version": 1, "values": {"settings.selectedTab": {"type": "string", "value": "assistance"}}}\n' >"$defaults"

main_json() { jq -c --arg id "$1" 'first(.widgets[] | select(.id == $id))' "$state"; }
main_text_is() { write_state && [ "$(main_json "$1" | jq -r .text)" = "$2" ]; }
settings_json() {
  jq -c --arg id "$1" 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == $id))' "$state"
}
settings_text_is() { write_state && [ "$(settings_json "$1" | jq -r .text)" = "$2" ]; }
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
has_file() { [ -s "$1" ]; }
click_in() {
  local json=$1 target=$2
  [ -n "$json" ] && [ "$json" != null ] || fail "no widget to click"
  xdotool mousemove --window "$target" "$(jq -r '.x + (.width / 2 | floor)' <<<"$json")" \
    "$(jq -r '.y + (.height / 2 | floor)' <<<"$json")" click 1
}

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
wait_for 30 "the microphone's help" state_has '"toolTip" : "Start dictation"'

expected="Dictation isn't available: quillora-dictation.so is not installed (looked for it in $folder and $(dirname "$folder")/lib/quillora)."
click_in "$(main_json dictation-button)" "$window"
wait_for 30 "the reason under the microphone" main_text_is dictation-notice "$expected"
e2e_screenshot dictation_without_module

# Everything else works: the session runs a command.
click_in "$(main_json dictation-notice)" "$window"
xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard again" focus_in_terminal
xdotool type --delay 20 "echo works > '$work/works'"
xdotool key Return
wait_for 60 "the command's output file" has_file "$work/works"

# The settings say it too, once the microphone test is tried.
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" find_settings
xdotool windowsize "$settings" 760 860
wait_for 30 "the test button" settings_text_is dictation-test-microphone-button "Test Microphone"
xdotool windowraise "$settings"
click_in "$(settings_json dictation-test-microphone-button)" "$settings"
wait_for 30 "the settings' message" settings_text_is dictation-status-message "$expected"
e2e_screenshot settings-dictation-without-module "$settings"

xdotool windowraise "$window"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard before quitting" focus_in_terminal
e2e_quit
e2e_pass
