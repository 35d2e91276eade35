#!/usr/bin/env bash
# One Quillora run of scripts/bench-e2e, on an X server of its own (tests/e2e/run-on-xvfb):
# a private HOME with the renderer setting RENDERER ("cpu" or "metal"), launch to the first
# prompt, idle memory and CPU, then runner.py typed into the session measures the workloads.
# Around each run in the session, the runner measures the pty alone with the same workload
# (OUT.pty, and OUT.ref with the kernel's default line settings), in mirror order.
# Usage: session.sh APP WORKLOADS OUT RENDERER RUNS NAME...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
app_path=$1 out=$3 workloads=$2 renderer=$4 runs=$5
shift 5
names=("$@")
e2e_setup "$app_path"

# The migration marker keeps a stored "cpu" from being read as a pre-migration "automatic".
printf '{"version": 1, "values": {"terminalRendererMode": {"type": "string", "value": "%s"}, "powerAwareDefaultsMigrationVersion": {"type": "integer", "value": 1}}}' "$renderer" \
  >"$XDG_CONFIG_HOME/Quillora/defaults.json"
# The first prompt writes the time it was drawn (the shell prints it; the next frame shows it).
cat >"$HOME/.zshrc" <<'ZSH'
zmodload zsh/datetime
_bench_first_prompt() { [ -e ~/.first-prompt ] || print -r -- $EPOCHREALTIME > ~/.first-prompt; }
precmd_functions+=(_bench_first_prompt)
ZSH

launched=$(date +%s.%N)
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
# The window, polled finely (the shared helpers poll every 0.2 s). A search fails when a window
# goes while it runs, as the first one does when OpenGL has the window made anew.
until find_window 2>/dev/null; do sleep 0.01; done
shown=$(date +%s.%N)
wait_for 60 "the first prompt" test -s "$HOME/.first-prompt"
wait_for 10 "the main window" find_window
xdotool windowfocus --sync "$window"
prompt=$(cat "$HOME/.first-prompt")
# As large a grid as the X screen holds.
xdotool windowsize --sync "$window" 1280 900 2>/dev/null || true
# Start-up ends when both the window and the prompt are there.
echo "window_shown $(python3 -c "print(f'{$shown - $launched:.3f}')")" >>"$out"
echo "startup $(python3 -c "print(f'{max($prompt, $shown) - $launched:.3f}')")" >>"$out"

# Idle: memory once settled, CPU over five seconds.
sleep 3
echo "idle_rss_kib $(awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status")" >>"$out"
ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
before=$(ticks)
sleep 5
echo "idle_cpu_percent $(python3 -c "import os; print(f'{($(ticks) - $before) / os.sysconf(\"SC_CLK_TCK\") / 5 * 100:.2f}')")" >>"$out"
# The activity histograms in the sidebar (a sample a second, 28 bars) show start-up for their
# first half minute: the CPU once they have settled too.
sleep 22
before=$(ticks)
sleep 10
echo "idle_cpu_settled_percent $(python3 -c "import os; print(f'{($(ticks) - $before) / os.sysconf(\"SC_CLK_TCK\") / 10 * 100:.2f}')")" >>"$out"

# Key to screen at the idle prompt (the window may have been created anew for OpenGL).
wait_for 10 "the main window" find_window
python3 "$here/keylatency.py" "$window" "${LATENCY_SAMPLES:-200}" >>"$out" || echo "latency probe failed" >&2

xdotool type --delay 10 "stty size > ~/grid; QUILLORA_PID=$app_pid python3 $here/runner.py --baseline $out.pty --reference $out.ref $workloads $out.tmp $runs ${names[*]}"
xdotool key Return
finished() { [ -f "$out.tmp" ] && tail -n1 "$out.tmp" | grep -qx done; }
wait_for 3600 "the workloads" finished
grep -v '^done$' "$out.tmp" >>"$out"
cat "$out.tmp.threads" >>"$out.threads" 2>/dev/null || true
rm -f "$out.tmp" "$out.tmp.threads"
echo "grid $(tr ' ' x <"$HOME/grid")" >>"$out"
e2e_quit
