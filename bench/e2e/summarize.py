#!/usr/bin/env python3
"""Prints the table of scripts/bench-e2e from its result files.

Usage: summarize.py PTY_RESULTS QUILLORA_RESULTS...   (each QUILLORA file named after its renderer)
"""
import os
import statistics
import sys
from collections import defaultdict


def load(path):
    rates, other = defaultdict(list), defaultdict(list)
    for line in open(path):
        parts = line.split()
        if len(parts) == 3:
            rates[parts[0]].append(int(parts[2]) / float(parts[1]) / 1e6)
        elif len(parts) == 2:
            other[parts[0]].append(parts[1])
    return rates, other


def main():
    pty, _ = load(sys.argv[1])
    runs = [(os.path.basename(p).split(".")[0], *load(p)) for p in sys.argv[2:]]
    names = list(pty)
    header = f"{'workload':10} {'pty MB/s':>9}" + "".join(f" {r + ' MB/s':>11} {'ratio':>6}" for r, _, _ in runs)
    print(header)
    for name in names:
        base = statistics.median(pty[name])
        row = f"{name:10} {base:9.1f}"
        for _, rates, _ in runs:
            if rates.get(name):
                value = statistics.median(rates[name])
                row += f" {value:11.1f} {value / base:6.2f}"
            else:
                row += f" {'-':>11} {'-':>6}"
        print(row)
    for renderer, rates, other in runs:
        if rates.get("cjk") and rates.get("latin"):
            print(f"{renderer}: cjk/latin time ratio {statistics.median(rates['latin']) / statistics.median(rates['cjk']):.2f}")
        for key in ("window_shown", "startup", "idle_rss_kib", "idle_cpu_percent", "grid", "latency_p50_ms", "latency_p99_ms"):
            if other.get(key):
                values = other[key]
                try:
                    shown = f"median {statistics.median(float(v) for v in values):g} of {values}"
                except ValueError:
                    shown = " ".join(values)
                print(f"{renderer}: {key} {shown}")


if __name__ == "__main__":
    main()
