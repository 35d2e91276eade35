#!/usr/bin/env python3
"""Prints the table of scripts/bench-e2e from its result files.

Usage: summarize.py [--reference PTY_RESULTS] PTY_RESULTS QUILLORA_RESULTS...
  Each QUILLORA file is named after its renderer. The ratios are to the second PTY_RESULTS; a
  --reference pty (another configuration of it) is shown too, with the ratios to it in brackets.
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
    arguments = sys.argv[1:]
    reference = None
    if arguments[:1] == ["--reference"]:
        reference, _ = load(arguments[1])
        arguments = arguments[2:]
    pty, _ = load(arguments[0])
    runs = [(os.path.basename(p).split(".")[0], *load(p)) for p in arguments[1:]]
    names = list(pty)
    header = f"{'workload':10} {'pty MB/s':>9}"
    if reference:
        header += f" {'ref MB/s':>9}"
    header += "".join(f" {r + ' MB/s':>11} {'ratio':>6}" + (f" {'(ref)':>6}" if reference else "") for r, _, _ in runs)
    print(header)
    for name in names:
        base = statistics.median(pty[name])
        other = statistics.median(reference[name]) if reference and reference.get(name) else None
        row = f"{name:10} {base:9.1f}"
        if reference:
            row += f" {other:9.1f}" if other else f" {'-':>9}"
        for _, rates, _ in runs:
            if rates.get(name):
                value = statistics.median(rates[name])
                row += f" {value:11.1f} {value / base:6.2f}"
                if reference:
                    row += f" ({value / other:4.2f})" if other else f" {'-':>6}"
            else:
                row += f" {'-':>11} {'-':>6}" + (f" {'-':>6}" if reference else "")
        print(row)
    if reference:
        print("pty: the line settings of a session (IUTF8); ref: the kernel's defaults")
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
