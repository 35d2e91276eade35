#!/usr/bin/env bash
# End-to-end run of how the terminal looks, in the real application on an X server:
#   - switching the theme from Light to Dark while it runs turns the terminal, the sidebar and
#     the settings window dark at once;
#   - without a compositor (as under Xvfb) the translucency controls are disabled and say why;
#   - Settings ▸ Terminal ▸ Font offers the monospaced families installed on the system, and the
#     one chosen draws the running terminal;
#   - Ctrl+0 sets the text size back after Ctrl+Shift+= and types nothing into the shell;
#   - the terminal sits inside its pane with a margin;
#   - pictures of the theme change and of the font menu (with QUILLORA_SCREENSHOTS).
#
# Usage: appearance.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

printf '{"version": 1, "values": {"appearanceMode": {"type": "string", "value": "light"}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"
stored() { jq -r --arg key "$1" '.values[$key].value // empty' "$XDG_CONFIG_HOME/Quillora/defaults.json" 2>/dev/null; }
stored_is() { [ "$(stored "$1")" = "$2" ]; }
file_says() { [ -f "$1" ] && grep -qx -- "$2" "$1"; }
focus_in_terminal() { state_has '"focus" : "terminal-view"'; }
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
# widget_json ID [WINDOW]: the widget ID of the main window, or of the window with that id.
widget_json() {
  if [ -n "${2:-}" ]; then
    jq -c --arg id "$1" --arg window "$2" 'first(.windows[] | select(.id == $window) | .widgets[] | select(.id == $id))' "$state"
  else
    jq -c --arg id "$1" 'first(.widgets[] | select(.id == $id))' "$state"
  fi
}
click_setting() {
  wait_for 30 "the window state" write_state
  local json
  json=$(widget_json "$1" settings-pane)
  [ -n "$json" ] && [ "$json" != null ] || fail "no settings widget $1"
  xdotool mousemove --window "$settings" "$(jq -r '.x + (.width / 2 | floor)' <<<"$json")" \
    "$(jq -r '.y + (.height / 2 | floor)' <<<"$json")" click 1
}
setting_is() { write_state && [ "$(widget_json "$1" settings-pane | jq -r ".$2")" = "$3" ]; }
# The brightness (0-255) of the main window's picture at a point of the terminal, away from text.
terminal_brightness() {
  local json x y
  write_state || return 1
  json=$(widget_json terminal-view)
  x=$(jq -r '.x + .width - 40' <<<"$json")
  y=$(jq -r '.y + .height - 20' <<<"$json")
  e2e_window_shot "$work/probe.png"
  convert "$work/probe.png" -crop "1x1+$x+$y" -colorspace Gray -format '%[fx:int(255*u)]' info:
}
terminal_is_dark() { [ "$(terminal_brightness)" -lt 60 ]; }
terminal_is_light() { [ "$(terminal_brightness)" -gt 200 ]; }

e2e_start_app
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
xdotool type --delay 20 "ls -la /usr/share"
xdotool key Return
wait_for 30 "the light terminal" terminal_is_light
e2e_screenshot theme-change-light

# The margin: the terminal's cells start inside its pane.
write_state
pane_x=$(widget_json terminal-pane | jq -r .x)
view_x=$(widget_json terminal-view | jq -r .x)
[ "$view_x" -gt "$pane_x" ] || fail "the terminal touches its pane's edge ($view_x, pane $pane_x)"

# Settings ▸ Appearance ▸ Theme: Dark.
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" find_settings
xdotool key ctrl+Tab
wait_for 30 "the Appearance tab" setting_is settings-theme enabled true
click_setting settings-theme
wait_for 30 "the theme list" state_has '"popup" : "QComboBoxPrivateContainer"'
xdotool key Down Return
wait_for 30 "the Dark theme stored" stored_is appearanceMode dark
wait_for 30 "the running terminal to turn dark" terminal_is_dark

# No compositor under Xvfb: the translucency controls wait, disabled, and say why.
reason="No compositor is running, so Quillora is drawing an opaque window."
wait_for 30 "the opacity slider disabled" setting_is settings-opacity enabled false
setting_is settings-opacity toolTip "$reason" || fail "the opacity slider does not say why it is disabled"
setting_is settings-reflection-strength enabled false || fail "the strength slider is enabled"
setting_is settings-reduce-transparency-note text "$reason" || fail "no note on the opaque window"
e2e_screenshot theme-change-settings-dark "$settings"

# Settings ▸ Terminal ▸ Font: the installed monospaced families, the system font first.
xdotool key ctrl+Tab
wait_for 30 "the Terminal tab" setting_is settings-terminal-font text ""
font_offered() { fc-list :spacing=mono family | grep -qx "$1"; }
font_offered "Liberation Mono" || fail "Liberation Mono is not installed (scripts/packages.txt)"
click_setting settings-terminal-font
wait_for 30 "the font list" state_has '"popup" : "QComboBoxPrivateContainer"'
if [ -n "${QUILLORA_SCREENSHOTS:-}" ]; then
  # The list is a window of its own: the screen, cut to the settings window and what hangs off it.
  mkdir -p "$QUILLORA_SCREENSHOTS"
  eval "$(xdotool getwindowgeometry --shell "$settings")"
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 120))+$X+$Y" +repage "$QUILLORA_SCREENSHOTS/terminal-font-menu.png"
fi
menu_items() {
  write_state && jq -r '.popupItems | join("|")' "$state"
}
offers_families() {
  case "$(menu_items)" in "System Monospaced|"*"DejaVu Sans Mono"*"Liberation Mono"*) return 0 ;; *) return 1 ;; esac
}
wait_for 30 "the installed families in the list" offers_families
menu_items | grep -qE 'Menlo|Monaco|Courier' && fail "the list offers fonts that are not installed: $(menu_items)"
xdotool type "Liberation"
xdotool key Return
wait_for 30 "the font stored" stored_is terminalFontChoice "Liberation Mono"
terminal_font_is() { write_state && [ "$(widget_json terminal-view | jq -r .fontFamily)" = "$1" ]; }
wait_for 30 "the running terminal in Liberation Mono" terminal_font_is "Liberation Mono"

# Ctrl+0 resets the text size; it is the application's chord, so the shell gets no "0".
xdotool key Escape
wait_for 30 "Escape to close the settings window" sh -c '! xdotool search --onlyvisible --name "^Settings$" >/dev/null'
xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard" focus_in_terminal
settled_screenshot theme-change-dark
xdotool key --clearmodifiers ctrl+shift+equal ctrl+shift+equal
wait_for 30 "a larger text size" stored_is terminalFontSize 15
xdotool key --clearmodifiers ctrl+0
wait_for 30 "Ctrl+0 to reset the text size" stored_is terminalFontSize 13
xdotool type --delay 20 "echo reset > '$work/reset'"
xdotool key Return
wait_for 30 "the command after Ctrl+0" file_says "$work/reset" reset

e2e_quit
e2e_pass
