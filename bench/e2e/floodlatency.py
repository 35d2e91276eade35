#!/usr/bin/env python3
"""Key-to-screen latency of the visible terminal while something else may keep the application
busy (another session flooding its terminal), through XTEST and XGetImage as keylatency.py
measures it, but waiting up to a minute (FLOOD_LATENCY_LIMIT seconds) for each echo, so that a
stall shows as what it is rather than as a lost sample.

Usage: floodlatency.py WINDOW_ID SAMPLES LABEL [PLACE_FILE]

With PLACE_FILE, the place of the echo found once (at an idle prompt) is kept there and used
again, so that it need not be found while the application is busy.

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
    limit = float(os.environ.get("FLOOD_LATENCY_LIMIT", "60"))
    display = keylatency.x11.XOpenDisplay(None)
    attributes = keylatency.XWindowAttributes()
    keylatency.x11.XGetWindowAttributes(display, window, keylatency.ctypes.byref(attributes))
    whole = (0, 0, attributes.width, attributes.height)
    _, stride = keylatency.grab_bytes(display, window, whole)
    place = sys.argv[4] if len(sys.argv) > 4 else None
    found = None
    if place and os.path.exists(place):
        box = tuple(int(value) for value in open(place).read().split())
        found = box, keylatency.settle(display, window, box)
    for _ in range(10):
        if found:
            break
        found = keylatency.find_echo(display, window, whole, stride)
    if not found:
        raise SystemExit("no part of the screen changed with the typed key alone")
    box, baseline = found
    if place and not os.path.exists(place):
        with open(place, "w") as out:
            out.write(" ".join(str(value) for value in box))

    latencies = []
    while len(latencies) < samples:
        start = time.monotonic()
        keylatency.key(display, "x")
        seen = keylatency.wait_change(display, window, box, baseline, want_equal=False, limit=limit)
        keylatency.key(display, "BackSpace")
        if keylatency.wait_change(display, window, box, baseline, want_equal=True, limit=limit) is None:
            found = keylatency.find_echo(display, window, whole, stride)
            if not found:
                raise SystemExit("the echo's place on the screen keeps changing by itself")
            box, baseline = found
            continue
        if seen is None:
            raise SystemExit(f"a key was not echoed within {limit:.0f} s")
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
