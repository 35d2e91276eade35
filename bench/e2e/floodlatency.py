#!/usr/bin/env python3
"""Key-to-screen latency of the visible terminal while something else may keep the application
busy (another session flooding its terminal), through XTEST and XGetImage as keylatency.py
measures it, but waiting up to a minute for each echo, so that a stall shows as what it is
rather than as a lost sample.

Usage: floodlatency.py WINDOW_ID SAMPLES LABEL

Prints "LABEL_p50_ms N", "LABEL_p99_ms N", "LABEL_max_ms N", "LABEL_over_100ms N" and
"LABEL_samples N".
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import keylatency  # noqa: E402  (the X helpers)


def main():
    window, samples, label = int(sys.argv[1], 0), int(sys.argv[2]), sys.argv[3]
    display = keylatency.x11.XOpenDisplay(None)
    attributes = keylatency.XWindowAttributes()
    keylatency.x11.XGetWindowAttributes(display, window, keylatency.ctypes.byref(attributes))
    whole = (0, 0, attributes.width, attributes.height)
    _, stride = keylatency.grab_bytes(display, window, whole)
    found = None
    for _ in range(10):
        found = keylatency.find_echo(display, window, whole, stride)
        if found:
            break
    if not found:
        raise SystemExit("no part of the screen changed with the typed key alone")
    box, baseline = found

    latencies = []
    while len(latencies) < samples:
        start = time.monotonic()
        keylatency.key(display, "x")
        seen = keylatency.wait_change(display, window, box, baseline, want_equal=False, limit=60.0)
        keylatency.key(display, "BackSpace")
        if keylatency.wait_change(display, window, box, baseline, want_equal=True, limit=60.0) is None:
            found = keylatency.find_echo(display, window, whole, stride)
            if not found:
                raise SystemExit("the echo's place on the screen keeps changing by itself")
            box, baseline = found
            continue
        if seen is None:
            raise SystemExit("a key was not echoed within a minute")
        latencies.append((seen - start) * 1000)
        time.sleep(0.02)
    latencies.sort()
    print(f"{label}_p50_ms {statistics.median(latencies):.1f}")
    print(f"{label}_p99_ms {latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]:.1f}")
    print(f"{label}_max_ms {latencies[-1]:.1f}")
    print(f"{label}_over_100ms {sum(1 for value in latencies if value > 100)}")
    print(f"{label}_samples {len(latencies)}")


if __name__ == "__main__":
    main()
