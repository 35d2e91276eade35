#!/usr/bin/env bash
# End-to-end run of the real application on Qt's offscreen platform while an X display is
# there too (QT_QPA_PLATFORM=offscreen with DISPLAY set): no window can compose OpenGL there,
# even though an OpenGL context could be made through the display. With the renderer setting
# on "automatic" and on "metal" (the GPU asked for by name), the application comes up, its
# session's shell draws a prompt and answers, and the terminal draws with the CPU.
#
# Usage: offscreen_platform.sh PATH/TO/quillora
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
export QT_QPA_PLATFORM=offscreen

# The shell marks each prompt it draws; a command typed into the session by the running copy
# is not possible without a window, so the first prompt and the session's state are the proof.
cat >"$HOME/.zshrc" <<'ZSH'
_e2e_prompted() { print -r -- $$ >> ~/prompts; }
precmd_functions+=(_e2e_prompted)
ZSH
alive() { kill -0 "$app_pid" 2>/dev/null; }
prompted() { [ -s "$HOME/prompts" ]; }

for renderer in automatic metal; do
  printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "%s"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' \
    "$renderer" >"$XDG_CONFIG_HOME/Quillora/defaults.json"
  rm -f "$HOME/prompts"
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_for 60 "the first prompt with the renderer setting $renderer" prompted
  wait_for 60 "the first session in sessions.json" has_sessions 1
  # The window was shown and drawn meanwhile: the running copy still answers, with the
  # terminal on screen and no OpenGL surface in it.
  wait_for 30 "the window state" state_has '"id" : "terminal-view"'
  alive || fail "the application ended with the renderer setting $renderer"
  ! grep -qF '"id" : "terminal-gpu-surface"' "$state" || fail "an OpenGL surface was made on the offscreen platform"
  shell=$(head -n1 "$HOME/prompts")
  kill -0 "$shell" 2>/dev/null || fail "the session's shell is not running"
  kill "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  # 139 is a crash (SIGSEGV); an ordinary end on SIGTERM is 0 or 143.
  [ "$status" -eq 0 ] || [ "$status" -eq 143 ] || fail "the application ended with status $status after SIGTERM"
done
e2e_pass
