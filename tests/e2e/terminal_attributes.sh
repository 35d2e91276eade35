#!/usr/bin/env bash
# End-to-end run of the text attributes and images, drawn by both renderers (run it under
# xvfb-run):
#   - a script in the session prints a line of each attribute — faint, concealed, overlined,
#     struck-through, the five underline styles each in its own underline colour (SGR 58), a
#     blinking word and an OSC 8 link — and a sixel image, with the CPU renderer (the setting
#     says "cpu");
#   - the pixels of each are checked: faint text halfway to the background, no concealed ink,
#     unbroken overline, strike-through, single and double lines, a curly line over several
#     rows, dots and dashes, the link's dashes, the blinking word there and gone in turn, the
#     image at its size;
#   - the Renderer setting is switched to GPU in the settings window while the session runs,
#     and the same checks pass on the GPU's pictures;
#   - in both, Ctrl over the link underlines it solid, and Ctrl+click hands it to xdg-open;
#   - Select All copies the concealed word.
#
# Usage: terminal_attributes.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
command -v xclip >/dev/null || { echo "xclip is missing (scripts/packages.txt)" >&2; exit 2; }

# The CPU renderer first; the settings window opens on its Terminal tab.
printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "cpu"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}, "settings.selectedTab": {"type": "string", "value": "terminal"}}}' \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"

# Every attribute in colours found nowhere else on the screen.
script=$work/attributes.zsh
cat >"$script" <<'SCRIPT'
printf '\e[2J\e[H'
printf '\e[38;2;255;255;0;2mfaint-yellow-words\e[m\n'
printf 'concealed: \e[38;2;0;255;255;8mCONCEALED-WORD\e[m end\n'
printf '\e[38;2;255;0;255;53moverlined-magenta\e[m\n'
printf '\e[38;2;0;200;200;9mstruck-through-teal\e[m\n'
printf '\e[4:1;58;2;255;0;0msingle-underline-red\e[m\n'
printf '\e[4:2;58;2;0;255;0mdouble-underline-green\e[m\n'
printf '\e[4:3;58;2;0;0;255mcurly-underline-blue\e[m\n'
printf '\e[4:4;58;2;255;128;0mdotted-underline-orange\e[m\n'
printf '\e[4:5;58;2;128;0;255mdashed-underline-violet\e[m\n'
printf '\e[38;2;255;0;128;5mblinking-pink-word\e[m\n'
printf '\e]8;;https://example.org/attributes\e\\\e[38;2;200;100;0mexample-link-brown\e[m\e]8;;\e\\\n'
printf 'image:\n\ePq#0;2;0;50;100#0!80~-!80~-!80~-!80~-!80~-!80~-!80~\e\\\n'
print drawn >"$1"
SCRIPT

# The checks, on a shot cut to the terminal view (as a PPM read by Python).
checker=$work/check.py
cat >"$checker" <<'PY'
import sys
import numpy as np

def load(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6" and parts[3] == b"255"
    w, h = int(parts[1]), int(parts[2])
    return w, h, np.frombuffer(parts[4], dtype=np.uint8, count=w * h * 3).reshape(h, w, 3).astype(np.int16)

w, h, image = load(sys.argv[1])
check = sys.argv[2]
background = tuple(int(v) for v in image[h - 3, w // 2])
red, green, blue = image[:, :, 0], image[:, :, 1], image[:, :, 2]

def near(target, tolerance=8):
    return np.all(np.abs(image - np.array(target, dtype=np.int16)) <= tolerance, axis=2)

def exact(colour):
    return np.all(image == np.array(colour, dtype=np.int16), axis=2)

def rows_of(mask):
    """For each pixel row with a pixel in the mask: (count of them, longest horizontal run)."""
    result = {}
    counts = mask.sum(axis=1)
    for y in np.nonzero(counts)[0]:
        edges = np.diff(np.concatenate(([0], mask[y].astype(np.int8), [0])))
        runs = np.nonzero(edges == -1)[0] - np.nonzero(edges == 1)[0]
        result[int(y)] = (int(counts[y]), int(runs.max()))
    return result

def total(mask):
    return int(mask.sum())

def fail(message):
    print(f"{check}: {message}")
    sys.exit(1)

if check == "faint":
    faint = tuple((255 + background[0]) // 2 if i < 2 else background[2] // 2 for i in range(3))
    full = total((red > 245) & (green > 245) & (blue < 30))
    halfway = total(near(faint, 10))
    if full or halfway < 30:
        fail(f"{full} pixels in full yellow, {halfway} in the faint colour {faint} (background {background})")
elif check == "concealed":
    ink = total(near((0, 255, 255), 30))
    if ink:
        fail(f"{ink} pixels of the concealed word's colour")
elif check in ("overline", "strike", "single", "double"):
    colour = {"overline": (255, 0, 255), "strike": (0, 200, 200), "single": (255, 0, 0), "double": (0, 255, 0)}[check]
    lines = sorted(y for y, (n, longest) in rows_of(exact(colour)).items() if longest >= 100)
    wanted = 2 if check == "double" else 1
    if len(lines) != wanted or (wanted == 2 and lines[1] - lines[0] < 2):
        fail(f"unbroken lines of {colour} at rows {lines}, wanted {wanted} apart")
elif check == "curly":
    rows = rows_of((blue > 140) & (red < 90) & (green < 90))
    wave = [y for y, (n, _) in rows.items() if n >= 20]
    longest = max((l for _, l in rows.values()), default=0)
    if len(wave) < 2 or longest >= 60:
        fail(f"blue in rows {sorted(rows.items())}: not a wave")
elif check in ("dotted", "dashed", "link", "hovered"):
    colour = {"dotted": (255, 128, 0), "dashed": (128, 0, 255), "link": (200, 100, 0), "hovered": (200, 100, 0)}[check]
    rows = rows_of(exact(colour))
    # The line is the lowest row with many pixels of its colour (the link's text has its
    # colour too): in runs no longer than a dot or a dash, or unbroken while hovered.
    lines = [y for y, (n, _) in rows.items() if n >= 40]
    longest = rows[max(lines)][1] if lines else 0
    if check == "hovered":
        ok = longest >= 100
    else:
        ok = bool(lines) and longest <= (2 if check == "dotted" else 7)
    if not ok:
        fail(f"rows of {colour}: {sorted(rows.items())}")
elif check == "blink-shown":
    if total(near((255, 0, 128), 40)) < 30:
        fail("the blinking word is not drawn")
elif check == "blink-hidden":
    if total(near((255, 0, 128), 40)) > 0:
        fail("the blinking word is drawn")
elif check == "image":
    cell_width, cell_height = float(sys.argv[3]), float(sys.argv[4])
    rows = rows_of(near((0, 128, 255), 3))
    ys = sorted(rows)
    width = max((n for n, _ in rows.values()), default=0)
    height = len(ys)
    if not ys or ys[-1] - ys[0] + 1 != height:
        fail(f"the image's rows are not together: {ys}")
    # Drawn over whole cells: at least its own size, at most a cell more.
    if not (80 <= width <= 80 + cell_width + 1 and 42 <= height <= 42 + cell_height + 1):
        fail(f"the image is {width} by {height}")
else:
    fail("no such check")
PY

# shot NAME: the terminal view, cut from the screen, as $work/NAME.ppm (and .png).
terminal_box() {
  wait_for 30 "the window state" write_state
  jq -r 'first(.widgets[] | select(.id == "terminal-view")) | "\(.width)x\(.height)+\(.x)+\(.y)"' "$state"
}
shot() {
  e2e_window_shot "$work/$1-window.png"
  convert "$work/$1-window.png" -crop "$box" +repage "$work/$1.png"
  convert "$work/$1.png" "$work/$1.ppm"
}
check() { python3 "$checker" "$work/$1.ppm" "${@:2}"; }
settled() {
  shot settle-b
  [ -f "$work/settle-a.png" ] && [ "$(compare -metric AE "$work/settle-a.png" "$work/settle-b.png" null: 2>&1 || true)" = "0" ] && return 0
  mv "$work/settle-b.png" "$work/settle-a.png"
  return 1
}
# The window-relative box (WxH+X+Y) of the pixels of an exact colour in a shot of the view.
colour_box() { convert "$work/$1.png" -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info:; }
link_opened() { [ -f "$work/opened" ] && [ "$(tail -n1 "$work/opened")" = "https://example.org/attributes" ]; }

# A stand-in for the desktop's opener.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

gpu_in_use() { state_has '"id" : "terminal-gpu-surface"'; }
cpu_in_use() { write_state && ! grep -qF '"id" : "terminal-gpu-surface"' "$state"; }

# check_renderer NAME: every attribute on the screen as it is now, drawn by renderer NAME.
check_renderer() {
  local name=$1 what
  box=$(terminal_box)
  rm -f "$work/settle-a.png"
  wait_for 30 "$name: a settled screen" settled
  # The settled shot may catch the blinking word either way; nothing else changes.
  for what in png ppm; do convert "$work/settle-a.png" "$work/$name.$what"; done
  for what in faint concealed overline strike single double curly dotted dashed link; do
    check "$name" "$what" || fail "$name renderer: $what"
  done
  check "$name" image "$cell_w" "$cell_h" || fail "$name renderer: the sixel image"
  wait_for 30 "$name: the word shown" blink_is shown
  if [ -n "${QUILLORA_SCREENSHOTS:-}" ]; then
    mkdir -p "$QUILLORA_SCREENSHOTS"
    cp "$work/blink-window.png" "$QUILLORA_SCREENSHOTS/terminal-attributes-$name.png"
  fi
  wait_for 30 "$name: the word hidden" blink_is hidden
  wait_for 30 "$name: the word shown again" blink_is shown

  # Ctrl over the link: a solid underline (and a pointing hand); Ctrl+click opens it.
  local link link_x link_y box_x box_y
  link=$(colour_box "$name" 'rgb(200,100,0)')
  link_x=${link#*+}; link_y=${link_x#*+}; link_x=${link_x%%+*}
  box_x=${box#*+}; box_y=${box_x#*+}; box_x=${box_x%%+*}
  eval "$(xdotool getwindowgeometry --shell "$window")"
  : >"$work/opened"
  xdotool mousemove $((X + box_x + link_x + 20)) $((Y + box_y + link_y + 6)) keydown ctrl
  wait_for 30 "$name: the link underlined solid under Ctrl" hovered
  xdotool click 1 keyup ctrl
  wait_for 30 "$name: the link handed to xdg-open" link_opened
  xdotool mousemove $((X + WIDTH - 5)) $((Y + HEIGHT - 5))
  wait_for 30 "$name: the link dashed again" link_dashed
}
blink_is() { shot blink && check blink "blink-$1"; }
hovered() { shot hover && check hover hovered; }
link_dashed() { shot unhovered && check unhovered link; }

e2e_start_app
wait_for 30 "the prompt" state_has '"text" : "~'
wait_for 30 "the CPU renderer, as the setting says" cpu_in_use
# The cell size: the view's width and height over its columns and rows.
xdotool type --delay 20 "stty size > $work/size"
xdotool key Return
wait_for 30 "stty size" test -s "$work/size"
box=$(terminal_box)
read -r rows columns <"$work/size"
cell_w=$(python3 -c "print(${box%%x*} / $columns)")
height=${box#*x}; height=${height%%+*}
cell_h=$(python3 -c "print($height // $rows)")
xdotool type --delay 20 "clear; zsh $script $work/drawn"
xdotool key Return
wait_for 60 "the attribute lines" test -f "$work/drawn"

check_renderer cpu

# The Renderer setting, switched to GPU in the settings window while the session runs.
settings_json() {
  jq -c --arg id "$1" 'first(.windows[] | select(.id == "settings-pane") | .widgets[] | select(.id == $id))' "$state"
}
find_settings() { settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n1) && [ -n "$settings" ]; }
renderer_shown() { write_state && [ "$(settings_json settings-terminal-renderer | jq -r .id)" = settings-terminal-renderer ]; }
xdotool key --clearmodifiers ctrl+shift+comma
wait_for 30 "the settings window" find_settings
wait_for 30 "the Terminal tab" renderer_shown
json=$(settings_json settings-terminal-renderer)
xdotool mousemove --window "$settings" "$(jq -r '.x + (.width / 2 | floor)' <<<"$json")" "$(jq -r '.y + (.height / 2 | floor)' <<<"$json")" click 1
wait_for 30 "the renderer's list" state_has '"popup" : "QComboBoxPrivateContainer"'
xdotool key Down Return
wait_for 30 "the setting stored" grep -q '"metal"' "$XDG_CONFIG_HOME/Quillora/defaults.json"
wait_for 30 "the GPU renderer in the running session" gpu_in_use
# Out of the way (there is no window manager to close it with).
xdotool windowmove "$settings" 3000 0
# The first OpenGL surface in a window makes Qt create the window anew (a new X window id);
# the settings window is one of the application's too.
find_main_window() { window=$(xdotool search --onlyvisible --classname '^quillora$' | grep -vx "$settings" | head -n1) && [ -n "$window" ]; }
wait_for 30 "the main window" find_main_window
xdotool windowfocus --sync "$window"
wait_for 30 "the terminal to have the keyboard" state_has '"focus" : "terminal-view"'

check_renderer gpu

# Select All copies the concealed word: it is hidden, not gone.
xdotool key --clearmodifiers ctrl+shift+a
wait_for 30 "Select All to copy the concealed word" sh -c 'xclip -o -selection primary | grep -q "CONCEALED-WORD"'

e2e_quit
e2e_pass
