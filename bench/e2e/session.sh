#!/usr/bin/env bash
# One terminal's run of scripts/bench-e2e, on an X server of its own (tests/e2e/run-on-xvfb):
# a private HOME, the terminal started pinned to CORES (taskset), start-up to the first prompt
# drawn (firstprompt.py: the prompt's marker on the screen), idle memory and CPU, the
# key-to-screen latency at the idle prompt (keylatency.py), then runner.py typed into the
# session measures the workloads. Around each run in the terminal, the runner measures the pty
# alone with the same workload (OUT.pty, OUT.ptyc with the reader in C, and OUT.ref with the
# kernel's default line settings), in mirror order.
# TERMINAL is "quillora-cpu" or "quillora-metal" (APP with that renderer setting, its shell
# integration on), "st" or "xterm" (Debian's, running the same zsh and .zshrc).
# Usage: session.sh APP WORKLOADS OUT TERMINAL RUNS NAME...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
app_path=$1 out=$3 workloads=$2 terminal=$4 runs=$5
shift 5
names=("$@")
e2e_setup "$app_path"
cores=${CORES:-0,1}

# The prompt carries a marker, two cells of palette colour 201 (#ff00ff), that firstprompt.py
# finds on the screen; every terminal runs the same .zshrc.
cat >"$HOME/.zshrc" <<'ZSH'
PS1=$'%{\e[48;5;201m%}  %{\e[m%} %~ %# '
ZSH
case $terminal in
  quillora-*)
    renderer=${terminal#quillora-}
    # The migration marker keeps a stored "cpu" from being read as a pre-migration "automatic".
    printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "%s"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' "$renderer" \
      >"$XDG_CONFIG_HOME/Quillora/defaults.json"
    command=("$app")
    ;;
  # st sets HOME to the user's home from the password file: the private one is given back.
  st) command=(st -g 120x40 -f "DejaVu Sans Mono:pixelsize=15" -e env "HOME=$HOME" zsh) ;;
  xterm) command=(xterm -geometry 120x40 -fa "DejaVu Sans Mono" -fs 11 -e zsh) ;;
  *) echo "unknown terminal $terminal" >&2; exit 2 ;;
esac
# A login shell for st and xterm reads the same files as Quillora's.
export SHELL=/bin/zsh
python3 "$here/firstprompt.py" "$work/pid" taskset -c "$cores" "${command[@]}" >>"$out"
app_pid=$(cat "$work/pid")
find_terminal() { window=$(xdotool search --onlyvisible --pid "$app_pid" | tail -n1) && [ -n "$window" ]; }
wait_for 10 "the terminal's window" find_terminal
xdotool windowfocus --sync "$window"
# As large a grid as the X screen holds, for Quillora (its window holds a sidebar too).
[[ $terminal != quillora-* ]] || xdotool windowsize --sync "$window" 1280 900 2>/dev/null || true

# Idle: memory once settled, CPU over five seconds.
sleep 3
echo "idle_rss_kib $(awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status")" >>"$out"
ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
before=$(ticks)
sleep 5
echo "idle_cpu_percent $(python3 -c "import os; print(f'{($(ticks) - $before) / os.sysconf(\"SC_CLK_TCK\") / 5 * 100:.2f}')")" >>"$out"

# Key to screen at the idle prompt (the window may have been created anew for OpenGL).
wait_for 10 "the terminal's window" find_terminal
python3 "$here/keylatency.py" "$window" "${LATENCY_SAMPLES:-200}" >>"$out" || echo "latency probe failed" >&2

pid_variable=""
[[ $terminal != quillora-* ]] || pid_variable="QUILLORA_PID=$app_pid "
xdotool type --delay 10 "stty size > ~/grid; PTYALONE_C=$PTYALONE_C ${pid_variable}python3 $here/runner.py --baseline $out.pty --c-baseline $out.ptyc --reference $out.ref $workloads $out.tmp $runs ${names[*]}"
xdotool key Return
finished() { [ -f "$out.tmp" ] && tail -n1 "$out.tmp" | grep -qx done; }
wait_for 3600 "the workloads" finished
grep -v '^done$' "$out.tmp" >>"$out"
cat "$out.tmp.threads" >>"$out.threads" 2>/dev/null || true
rm -f "$out.tmp" "$out.tmp.threads"
echo "grid $(tr ' ' x <"$HOME/grid")" >>"$out"
# The terminal is no child of this shell (firstprompt.py started it): Quillora quits by its
# chord, the others by a signal, and the end is awaited by polling.
if [[ $terminal == quillora-* ]]; then
  xdotool key --clearmodifiers ctrl+shift+q
else
  kill "$app_pid"
fi
gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 60 "the terminal to end" gone
app_pid=""
