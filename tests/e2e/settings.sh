#!/usr/bin/env bash
# End-to-end run of the settings window in the real application on an X server:
#   - Ctrl+Shift+, opens it on General (nothing stored yet), and the choice of tab is kept;
#   - a larger terminal text size, set in the Terminal tab, gives the open session fewer rows
#     and columns (stty size reads them back);
#   - a custom shortcut made in the Shortcuts tab (name, command, a chord pressed in the
#     recorder) runs its command when its chord is pressed in the session.
#
# Usage: settings.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
marker="$work/shortcut-ran"

# settings_json ID: the widget of the settings window with that id.
settings_json() {
  jq -c --arg id "$1" 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == $id))' "$state"
}
# click_setting ID: a click on the middle of that widget of the settings window.
click_setting() {
  wait_for 30 "the window state" write_state
  local json x y
  json=$(settings_json "$1")
  [ -n "$json" ] && [ "$json" != null ] || fail "no settings widget $1"
  x=$(jq -r '.x + (.width / 2 | floor)' <<<"$json")
  y=$(jq -r '.y + (.height / 2 | floor)' <<<"$json")
  xdotool mousemove --window "$settings" "$x" "$y" click 1
}
settings_text_is() { write_state && [ "$(settings_json "$1" | jq -r .text)" = "$2" ]; }
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
has_file() { [ -s "$1" ]; }
ran() { [ -f "$marker" ] && grep -qx ran "$marker"; }
stored_tab_is() { grep -q "\"settings.selectedTab\"" "$XDG_CONFIG_HOME/Quillora/defaults.json" &&
  jq -e --arg tab "$1" '.values["settings.selectedTab"].value == $tab' "$XDG_CONFIG_HOME/Quillora/defaults.json"; }
back_to_terminal() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  wait_for 30 "the terminal to have the keyboard" focus_in_terminal
}
run_line() { xdotool type --delay 20 "$1"; xdotool key Return; }

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
run_line "stty size > '$work/size-before'"
wait_for 60 "the first stty size" has_file "$work/size-before"

# The window opens on General (nothing stored yet); Ctrl+Tab goes on to Appearance and Terminal.
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" find_settings
wait_for 30 "the General tab" settings_text_is settings-auto-rename "Auto-rename sessions based on commands"
e2e_screenshot settings-general "$settings"
click_setting settings-auto-rename  # off, and the keyboard is in the tab
wait_for 30 "auto-rename stored off" grep -q '"autoRenameSessionsEnabled"' "$XDG_CONFIG_HOME/Quillora/defaults.json"
xdotool key ctrl+Tab
# Without a compositor (as under Xvfb) the window is opaque and the caption says why.
opacity_caption_known() {
  settings_text_is settings-opacity-caption "85% opaque" ||
    settings_text_is settings-opacity-caption "Opaque — no compositor is running"
}
wait_for 30 "the Appearance tab" opacity_caption_known
e2e_screenshot settings-appearance "$settings"
xdotool key ctrl+Tab
wait_for 30 "the Terminal tab" settings_text_is settings-terminal-text-size-label "Text Size: 13"
renderer_caption_known() {
  write_state || return 1
  case "$(settings_json settings-terminal-renderer-caption | jq -r .text)" in
    "Automatic — CPU, as this computer has no GPU") ;; # OpenGL runs in software under Xvfb
    *) return 1 ;;
  esac
}
wait_for 30 "the renderer caption" renderer_caption_known
e2e_screenshot settings-terminal "$settings"

# The GPU renderer chosen by name draws in software, live in the open session, and the caption
# says so; back on the CPU its OpenGL surface goes.
gpu_in_use() { state_has '"id" : "terminal-gpu-surface"'; }
software_caption() {
  write_state || return 1
  settings_json settings-terminal-renderer-caption | jq -e '.visible != false and (.text | test("^Without a GPU here, OpenGL runs in software \\(.*(llvmpipe|softpipe|swrast).*\\) and draws with the CPU\\.$"))'
}
choose_renderer() {  # ROW: the renderer picker's row (0 Automatic, 1 CPU, 2 GPU)
  # The main window made anew for OpenGL is mapped over the settings window, and no window
  # manager gives the focus back: raise and focus it.
  xdotool windowraise "$settings" windowfocus --sync "$settings"
  click_setting settings-terminal-renderer
  xdotool key Home
  for ((i = 0; i < $1; ++i)); do xdotool key Down; done
  xdotool key Return
}
choose_renderer 2
wait_for 30 "the GPU renderer chosen by name" gpu_in_use
wait_for 30 "the software caption" software_caption
# The first OpenGL surface in a window makes Qt create the main window anew.
wait_for 30 "the main window" find_window
xdotool windowraise "$settings"
wait_for 30 "the software caption on screen" software_caption
e2e_screenshot settings-terminal-software-gpu "$settings"
choose_renderer 1
wait_for 30 "the CPU renderer again" eval '! gpu_in_use'
choose_renderer 0
wait_for 30 "the automatic caption again" renderer_caption_known
wait_for 30 "the main window" find_window

# Four steps up: 17 points.
click_setting settings-terminal-text-size
xdotool key Up Up Up Up
wait_for 30 "the new size in the tab" settings_text_is settings-terminal-text-size-label "Text Size: 17"
grep -q '"terminalFontSize"' "$XDG_CONFIG_HOME/Quillora/defaults.json" || fail "the size was not stored"

back_to_terminal
run_line "stty size > '$work/size-after'"
wait_for 60 "the second stty size" has_file "$work/size-after"
read -r rows_before cols_before <"$work/size-before"
read -r rows_after cols_after <"$work/size-after"
[ "$rows_after" -lt "$rows_before" ] && [ "$cols_after" -lt "$cols_before" ] ||
  fail "the grid did not shrink: $rows_before x $cols_before then $rows_after x $cols_after"

# The SSH tab, then the Shortcuts tab and a shortcut made there.
xdotool windowactivate --sync "$settings" 2>/dev/null || xdotool windowfocus --sync "$settings"
click_setting settings-terminal-text-size
xdotool key ctrl+Tab
wait_for 30 "the SSH tab" settings_text_is ssh-integration-toggle "Set up the file browser on remote hosts"
e2e_screenshot settings-ssh "$settings"
xdotool key ctrl+Tab
wait_for 30 "the Shortcuts tab" settings_text_is settings-pinned-count "0/3"
wait_for 30 "the stored tab" stored_tab_is shortcuts
click_setting settings-custom-name
xdotool type --delay 20 "Mark"
click_setting settings-custom-command
xdotool type --delay 20 "echo ran >> '$marker'"
click_setting settings-custom-chord
xdotool key ctrl+alt+j
wait_for 30 "the recorded chord" settings_text_is settings-custom-chord "Ctrl+Alt+J"
click_setting settings-custom-add
wait_for 30 "the new shortcut's row" settings_text_is settings-custom-row-name "Mark"
grep -q '"name" : "Mark"' "$XDG_DATA_HOME/Quillora/custom_shortcuts.json" || fail "the shortcut was not stored"
e2e_screenshot settings-shortcuts "$settings"
xdotool key ctrl+Tab
wait_for 30 "the Assistance tab" settings_text_is command-suggestions-toggle "Enable command suggestions"
# The dictation rows: the microphone picker and the microphone test.
wait_for 30 "the dictation rows" state_has '"id" : "dictation-microphone-picker"'
e2e_screenshot settings-assistance "$settings"

back_to_terminal
xdotool key --clearmodifiers ctrl+alt+j
wait_for 30 "the chord to run the new shortcut" ran

e2e_quit
e2e_pass
