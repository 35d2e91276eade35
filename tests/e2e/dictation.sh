#!/usr/bin/env bash
# End-to-end run of voice dictation on an X server (run it under xvfb-run), with its own sound
# server so that the Qt audio path is exercised without hardware:
#   - a private PulseAudio whose only input is a pipe source, fed with speech synthesised by
#     espeak-ng (16 kHz mono, converted by sox);
#   - the toolbar's microphone reads "Start dictation"; clicking it shows the "Listening…"
#     pill and the button turns into "Stop dictation";
#   - the spoken "make install" is heard by PocketSphinx and typed into the selected session;
#   - clicking the button again hides the pill, and nothing ran: no Return was typed;
#   - the dictation hotkey (Ctrl+Alt+D while none is recorded) starts and stops it from the
#     keyboard as well;
#   - until dictation is first used, none of its libraries (Qt Multimedia, PulseAudio,
#     PocketSphinx, flite) is loaded and its command model is not built: an idle window does
#     not pay for them. The first dictation builds the model from the commands read at start.
#
# Usage: dictation.sh PATH/TO/quillora
# Every wait polls for a real event with a generous time limit; nothing sleeps to time a rule.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

for tool in pulseaudio pactl espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is missing"; exit 0; }
done
[ -f /usr/share/pocketsphinx/model/en-us/en-us.lm.bin ] || { echo "SKIPPED: no speech model"; exit 0; }

# The private sound server: a native socket and a pipe source in the work folder.
pulse=$work/pulse
mkdir -p "$pulse"
cat >"$pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-pipe-source file=$pulse/mic source_name=spoken format=s16le rate=16000 channels=1
set-default-source spoken
PA
PULSE_RUNTIME_PATH=$pulse PULSE_STATE_PATH=$pulse \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  -F "$pulse/default.pa" >"$work/pulse.log" 2>&1 &
e2e_track $!
export PULSE_SERVER=unix:$pulse/native
sources_ready() { pactl list short sources 2>/dev/null | grep -q spoken; }
wait_for 30 "the private sound server" sources_ready
# Hold the pipe open, so the source never sees its writer leave.
exec 3<>"$pulse/mic"

espeak-ng -v en-us+klatt -s 130 -w "$work/speech.wav" "make install"
sox "$work/speech.wav" -r 16000 -c 1 -b 16 -e signed-integer -t raw "$work/speech.raw" pad 0.3 0.8

e2e_start_app
wait_for 30 "the toolbar's microphone" state_has '"toolTip" : "Start dictation"'

# The libraries that only dictation needs, as the process maps them.
dictation_libraries='libQt6Multimedia|libpulse|libpocketsphinx|libsphinxbase|libflite|quillora-dictation'
dictation_libraries_mapped() { grep -E "$dictation_libraries" "/proc/$app_pid/maps"; }
if mapped=$(dictation_libraries_mapped); then
  fail "dictation's libraries are loaded before dictation was used:
$(awk '{print $6}' <<<"$mapped" | sort -u)"
fi
wait_for 60 "the first prompt" pgrep -P "$app_pid" zsh

# The button's centre from the window state.
button_centre() {
  write_state || return 1
  python3 - "$state" <<'PY'
import json, sys
def walk(node):
    if isinstance(node, dict):
        if node.get("id") == "dictation-button" and "x" in node:
            print(int(node["x"] + node["width"] / 2), int(node["y"] + node["height"] / 2))
            sys.exit(0)
        for value in node.values():
            walk(value)
    elif isinstance(node, list):
        for value in node:
            walk(value)
walk(json.load(open(sys.argv[1])))
sys.exit(1)
PY
}
find_button() { button_centre >"$work/button"; }
click_button() {
  wait_for 30 "the dictation button's place" find_button
  xdotool mousemove --window "$window" $(cat "$work/button") click 1
}

e2e_screenshot dictation_idle
if mapped=$(dictation_libraries_mapped); then
  fail "dictation's libraries were loaded while the window stood idle:
$(awk '{print $6}' <<<"$mapped" | sort -u)"
fi
command_model=$XDG_CACHE_HOME/Quillora/Dictation/commands.lm
[ ! -e "$command_model" ] || fail "the command model was built before dictation was used"
click_button
wait_for 30 "the listening pill" state_has '"id" : "dictation-listening-pill"'
wait_for 30 "the button to offer to stop" state_has '"toolTip" : "Stop dictation"'
grep -qF 'Listening… Click the mic to stop' "$state" || fail "the pill's text is missing"

cat "$work/speech.raw" >&3 &
e2e_track $!
wait_for 60 "the dictated command in the terminal" state_has 'make install'
# The check above looks for the right names: dictation has loaded them now.
dictation_libraries_mapped >/dev/null || fail "dictation ran without its libraries in the process maps"
has_command_model() { grep -q '^\\data\\' "$command_model"; }
wait_for 60 "the command model the first dictation builds" has_command_model
e2e_screenshot dictation_listening

click_button
pill_gone() { write_state && ! grep -qF '"id" : "dictation-listening-pill"' "$state"; }
wait_for 30 "the pill to go" pill_gone
wait_for 30 "the button to return to Start dictation" state_has '"toolTip" : "Start dictation"'
# Typed, not run: the shell printed no "make" error or output line after it.
grep -q 'No rule to make target\|make: \*\*\*' "$state" && fail "the dictated command ran"

# The hotkey, from the terminal.
xdotool key --clearmodifiers ctrl+alt+d
wait_for 30 "the pill after the hotkey" state_has '"id" : "dictation-listening-pill"'
xdotool key --clearmodifiers ctrl+alt+d
wait_for 30 "the pill to go after the hotkey again" pill_gone

exec 3>&-
e2e_quit
e2e_pass
