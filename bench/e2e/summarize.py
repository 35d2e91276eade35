#!/usr/bin/env python3
"""Prints the table of scripts/bench-e2e from its result files.

Usage: summarize.py RESULTS...
  Each file is named after its terminal ("quillora-cpu.txt", "st.txt"); beside it, "cpu.txt.pty" holds the pty-alone
  runs measured around each of its runs (a session's line settings, IUTF8) and
  "cpu.txt.ref" the same with the kernel's default line settings. Ratios are to the first; the
  ratios to the second are in brackets. "writer" is the share of each run's time the writing
  process spent on a CPU (median, in the terminal / in the pty alone): near 100%, the writer and
  the kernel's side of the pty set the pace rather than the reader. "cpu.txt.ptyc" the pty-alone runs with the reader in C. "cpu.txt.threads", when there,
  holds the CPU time and the time spent waiting for a CPU of the main and pty reader threads in
  each run (runner.py): medians per workload follow the table.
"""
import os
import statistics
import sys
from collections import defaultdict


def load(path, busy=None):
    rates, other = defaultdict(list), defaultdict(list)
    for line in open(path):
        parts = line.split()
        if len(parts) in (3, 4):
            rates[parts[0]].append(int(parts[2]) / float(parts[1]) / 1e6)
            if len(parts) == 4 and busy is not None:
                busy[parts[0]].append(float(parts[3]) / float(parts[1]))
        elif len(parts) == 2:
            other[parts[0]].append(parts[1])
    return rates, other


def load_threads(path):
    """{workload: {thread: ([cpu ms], [waiting ms])}} from a .threads file."""
    threads = defaultdict(lambda: defaultdict(lambda: ([], [])))
    if not os.path.exists(path):
        return threads
    for line in open(path):
        name, *fields = line.split()
        for at in range(0, len(fields) - 2, 3):
            cpu, waiting = threads[name][fields[at]]
            cpu.append(float(fields[at + 1]))
            waiting.append(float(fields[at + 2]))
    return threads


def median(rates, name):
    return statistics.median(rates[name]) if rates.get(name) else None


def number(other, key):
    values = other.get(key)
    return statistics.median(float(v) for v in values) if values else None


def compare(runs, names):
    """Quillora beside the reference terminals measured in the same run: throughput per workload
    (and its ratio to the best reference and to the pty alone, read by the Python and the C
    reader), latency, start-up and idle memory."""
    quillora = [run for run in runs if run[0].startswith("quillora")]
    references = [run for run in runs if not run[0].startswith("quillora")]
    if not quillora or not references:
        return
    print()
    print("side by side (" + ", ".join(run[0] for run in references) + " pinned to the same cores):")
    for name in names:
        best = max(((median(rates, name) or 0, terminal) for terminal, rates, *_ in references), default=(0, "-"))
        row = f"  {name:8} best reference {best[1]} {best[0]:.1f} MB/s"
        for terminal, rates, _, alone, *_rest in quillora:
            value = median(rates, name)
            c_alone = median(load(os.path.join(os.path.dirname(sys.argv[1]), terminal + ".txt.ptyc"))[0], name) \
                if os.path.exists(os.path.join(os.path.dirname(sys.argv[1]), terminal + ".txt.ptyc")) else None
            py_alone = median(alone, name)
            if value:
                row += f"; {terminal} {value:.1f} MB/s = {value / best[0]:.2f} x best" if best[0] else ""
                row += f", {value / py_alone:.2f} x pty alone (py {py_alone:.1f})" if py_alone else ""
                row += f", {value / c_alone:.2f} x pty alone (C {c_alone:.1f})" if c_alone else ""
        print(row)
    for key, better in (("latency_p50_ms", min), ("latency_p90_ms", min), ("startup", min), ("idle_rss_kib", min)):
        figures = {terminal: number(other, key) for terminal, _, other, *_ in runs}
        known = {terminal: value for terminal, value in figures.items() if value is not None}
        if not known:
            continue
        reference = {terminal: value for terminal, value in known.items() if terminal in [r[0] for r in references]}
        best = better(reference.items(), key=lambda item: item[1]) if reference else None
        row = f"  {key:15} " + ", ".join(f"{terminal} {value:g}" for terminal, value in known.items())
        if best:
            row += f"; best reference {best[0]}"
            for terminal, _, other, *_ in quillora:
                value = known.get(terminal)
                if value is not None and best[1]:
                    row += f"; {terminal} {value / best[1]:.2f} x, {value - best[1]:+.3g}"
        print(row)


def main():
    runs = []
    for path in sys.argv[1:]:
        busy, busy_alone = defaultdict(list), defaultdict(list)
        rates, other = load(path, busy)
        alone = load(path + ".pty", busy_alone)[0] if os.path.exists(path + ".pty") else {}
        reference = load(path + ".ref")[0] if os.path.exists(path + ".ref") else {}
        runs.append((os.path.basename(path).split(".")[0], rates, other, alone, reference, busy, busy_alone,
                     load_threads(path + ".threads")))
    names = list(dict.fromkeys(name for _, rates, *_ in runs for name in rates))
    header = f"{'workload':10}" + "".join(f" {'pty':>6} {'ref':>6} {r + ' MB/s':>11} {'ratio':>6} {'(ref)':>6} {'writer':>9}" for r, *_ in runs)
    print(header)
    for name in names:
        row = f"{name:10}"
        for _, rates, _, alone, reference, busy, busy_alone, _ in runs:
            value, base, other = median(rates, name), median(alone, name), median(reference, name)
            row += f" {base:6.1f}" if base else f" {'-':>6}"
            row += f" {other:6.1f}" if other else f" {'-':>6}"
            row += f" {value:11.1f}" if value else f" {'-':>11}"
            row += f" {value / base:6.2f}" if value and base else f" {'-':>6}"
            row += f" ({value / other:4.2f})" if value and other else f" {'-':>6}"
            shares = median(busy, name), median(busy_alone, name)
            row += " " + ("/".join(f"{100 * share:.0f}" if share is not None else "-" for share in shares) + "%").rjust(9)
        print(row)
    print("pty: the pty alone with a session's line settings (IUTF8), measured around each run;"
          " ref: the same with the kernel's defaults")
    for renderer, *_, threads in runs:
        for name in names:
            if threads.get(name):
                print(f"{renderer}: {name} per run, median ms (CPU / waiting for a CPU): " + ", ".join(
                    f"{thread} {statistics.median(cpu):.0f} / {statistics.median(waiting):.0f}"
                    for thread, (cpu, waiting) in sorted(threads[name].items())))
    compare(runs, names)
    for renderer, rates, other, *_ in runs:
        if rates.get("cjk") and rates.get("latin"):
            print(f"{renderer}: cjk/latin time ratio {statistics.median(rates['latin']) / statistics.median(rates['cjk']):.2f}")
        for key in ("startup", "idle_rss_kib", "idle_cpu_percent", "grid", "latency_p50_ms", "latency_p90_ms", "latency_p99_ms",
                    "latency_samples"):
            if other.get(key):
                values = other[key]
                try:
                    shown = f"median {statistics.median(float(v) for v in values):g} of {values}"
                except ValueError:
                    shown = " ".join(values)
                print(f"{renderer}: {key} {shown}")


if __name__ == "__main__":
    main()
