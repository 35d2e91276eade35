#!/usr/bin/env bash
# End-to-end run of the dictation settings and of dictation without a microphone, in the real
# application on an X server with no sound server at all (so no audio input):
#   - the toolbar's microphone, clicked, says under itself why nothing records ("No microphone
#     is connected to this computer."), and a click on that message dismisses it;
#   - the Assistance tab's Voice Dictation section shows every row: the on/off switch, the
#     microphone, the level test, the language of the installed model with its availability,
#     shell formatting, the hotkey recorder and how to use it; no permission row (this desktop
#     has none);
#   - a hotkey recorded there (Ctrl+Alt+V) is stored and starts dictation from the terminal;
#   - switching the controls off stores it, takes the microphone off the toolbar and leaves
#     the hotkey to the shell: pressing it shows nothing.
#
# Usage: dictation_settings.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
# No sound server: Qt Multimedia finds no audio input.
export PULSE_SERVER=unix:$work/no-sound-server
defaults=$XDG_CONFIG_HOME/Quillora/defaults.json
printf '{"version": 1, "values": {"settings.selectedTab": {"type": "string", "value": "assistance"}}}\n' >"$defaults"

settings_json() {
  jq -c --arg id "$1" 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == $id))' "$state"
}
main_json() { jq -c --arg id "$1" 'first(.widgets[] | select(.id == $id))' "$state"; }
settings_text_is() { write_state && [ "$(settings_json "$1" | jq -r .text)" = "$2" ]; }
main_text_is() { write_state && [ "$(main_json "$1" | jq -r .text)" = "$2" ]; }
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
no_widget() { write_state && ! grep -qF "\"id\" : \"$1\"" "$state"; }
stored() { jq -e "$1" "$defaults" >/dev/null 2>&1; }
has_file() { [ -s "$1" ]; }

# click_main ID / click_setting ID: a click on that widget of the window: its middle, or for a
# check box (which takes clicks on its box and title only) its box.
click_in() {
  local json=$1 target=$2 x y
  [ -n "$json" ] && [ "$json" != null ] || fail "no widget to click"
  x=$(jq -r 'if .class == "QCheckBox" then .x + 8 else .x + (.width / 2 | floor) end' <<<"$json")
  y=$(jq -r '.y + (.height / 2 | floor)' <<<"$json")
  xdotool mousemove --window "$target" "$x" "$y" click 1
}
click_main() { wait_for 30 "the window state" write_state; click_in "$(main_json "$1")" "$window"; }
# The settings tab scrolls: the wheel brings the widget into the window first.
setting_shown() {
  write_state || return 1
  local json bottom height
  json=$(settings_json "$1")
  [ -n "$json" ] && [ "$json" != null ] || return 1
  bottom=$(jq -r '.y + .height' <<<"$json")
  height=$(xdotool getwindowgeometry "$settings" | awk '/Geometry/ {split($2, size, "x"); print size[2]}')
  if [ "$bottom" -le $((height - 8)) ]; then return 0; fi
  xdotool mousemove --window "$settings" 280 300 click 5
  return 1
}
click_setting() {
  # Without a window manager nothing raises it: the main window may lie over it.
  xdotool windowraise "$settings"
  wait_for 60 "$1 on screen" setting_shown "$1"
  click_in "$(settings_json "$1")" "$settings"
}
back_to_terminal() {
  xdotool windowraise "$window"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  wait_for 30 "the terminal to have the keyboard" focus_in_terminal
}

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
wait_for 30 "the toolbar's microphone" main_text_is dictation-button ""
wait_for 30 "the microphone's help" state_has '"toolTip" : "Start dictation"'

# Without a microphone the click is answered where it was made.
click_main dictation-button
wait_for 30 "the reason under the microphone" main_text_is dictation-notice "No microphone is connected to this computer."
notice=$(main_json dictation-notice)
button=$(main_json dictation-button)
[ "$(jq -r '.x + .width' <<<"$notice")" -le $(( $(jq -r '.x + .width' <<<"$button") + 2 )) ] ||
  fail "the notice is not under the microphone: $notice / $button"
[ "$(jq -r .y <<<"$notice")" -ge "$(jq -r '.y + .height' <<<"$button")" ] || fail "the notice covers the microphone"
e2e_screenshot dictation_no_microphone
click_main dictation-notice
wait_for 30 "the notice to go" no_widget dictation-notice

# The settings window opens on the Assistance tab with every dictation row.
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" find_settings
xdotool windowsize "$settings" 760 860
wait_for 30 "the dictation switch" settings_text_is voice-dictation-toggle "Show voice dictation controls"
for row in dictation-microphone-picker dictation-test-microphone-button dictation-language-picker \
  dictation-shell-formatting-toggle dictation-hotkey-recorder dictation-hotkey-help; do
  settings_json "$row" | grep -q . || fail "no $row row"
done
settings_text_is dictation-language-availability "On-device recognition available" ||
  fail "the installed language is not offered as available: $(settings_json dictation-language-availability)"
settings_text_is dictation-shell-formatting-toggle "Format speech as shell commands" || fail "no formatting switch"
settings_text_is dictation-hotkey-recorder "Press shortcut" || fail "a hotkey is already set"
# The message of the failed start, and no permission that does not exist here.
settings_text_is dictation-status-message "No microphone is connected to this computer." ||
  fail "the settings do not say why dictation did not start"
if jq -e '.windows[] | select(.id == "settings-pane") | .widgets[] | select(.text | test("Restricted|Granted|access"))' \
  "$state" >/dev/null; then
  fail "a permission row is shown"
fi

# A hotkey recorded in the settings is stored and works from the terminal.
click_setting dictation-hotkey-recorder
xdotool key ctrl+alt+v
wait_for 30 "the recorded hotkey" settings_text_is dictation-hotkey-recorder "Ctrl+Alt+V"
wait_for 30 "the hotkey stored" stored '.values["dictation.hotkey"]'
wait_for 30 "the settings fully drawn" setting_shown voice-dictation-toggle
e2e_screenshot settings-dictation "$settings"
back_to_terminal
xdotool key --clearmodifiers ctrl+alt+v
wait_for 30 "the hotkey's dictation to say why it did not start" main_text_is dictation-notice \
  "No microphone is connected to this computer."
click_main dictation-notice
wait_for 30 "the notice to go" no_widget dictation-notice

# Switched off: stored, no microphone on the toolbar, and the hotkey starts nothing.
click_setting voice-dictation-toggle
wait_for 30 "dictation stored off" stored '.values["dictation.enabled"].value == false'
wait_for 30 "the microphone to leave the toolbar" no_widget dictation-button
back_to_terminal
xdotool key --clearmodifiers ctrl+alt+v
# Something that surely comes after the hotkey was handled: a command's output.
xdotool type --delay 20 "echo after > '$work/after'"
xdotool key Return
wait_for 60 "the command after the hotkey" has_file "$work/after"
no_widget dictation-notice || fail "the hotkey still starts dictation while it is switched off"

e2e_quit
e2e_pass
