#!/usr/bin/env python3
"""Key-to-screen latency of a terminal window at an idle prompt, through XTEST and XGetImage
(libX11 and libXtst through ctypes, so no development package is needed).

Usage: keylatency.py WINDOW_ID SAMPLES

Finds where a typed "x" is echoed (the window before and after one key; a place that also
changes by itself is refused and looked for again), then SAMPLES times: presses "x" and polls
that area until it changes (the latency), then presses BackSpace and waits until the area is
back as it was (a sample after which it is not is dropped, and the place looked for again).
Prints "latency_p50_ms N", "latency_p90_ms N", "latency_p99_ms N" and "latency_samples N".
"""
import ctypes
import ctypes.util
import statistics
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = (1 << 64) - 1
Z_PIXMAP = 2


class XWindowAttributes(ctypes.Structure):
    # Only the leading fields are read; the padding covers the rest of Xlib's structure.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 512)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]



def grab_bytes(display, window, box):
    image = x11.XGetImage(display, window, box[0], box[1], box[2], box[3], ALL_PLANES, Z_PIXMAP)
    if not image:
        raise SystemExit("XGetImage failed")
    contents = image.contents
    data = ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
    stride = contents.bytes_per_line
    x11.XFree(contents.data)
    x11.XFree(image)
    return data, stride


def key(display, name):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)


def wait_change(display, window, box, baseline, want_equal, limit=2.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        data, _ = grab_bytes(display, window, box)
        if (data == baseline) == want_equal:
            return time.monotonic()
    return None


def settle(display, window, box):
    previous, _ = grab_bytes(display, window, box)
    while True:
        time.sleep(0.1)
        data, _ = grab_bytes(display, window, box)
        if data == previous:
            return data
        previous = data


def find_echo(display, window, whole, stride):
    """The box where a typed "x" is echoed, and how it looks without it; None when something
    else changed there too (an animation or a histogram beside the prompt)."""
    before = settle(display, window, whole)
    key(display, "x")
    time.sleep(0.5)
    after = settle(display, window, whole)
    width, height = whole[2], whole[3]
    changed_rows = [r for r in range(height) if before[r * stride:(r + 1) * stride] != after[r * stride:(r + 1) * stride]]
    key(display, "BackSpace")
    time.sleep(0.5)
    if not changed_rows:
        return None
    top, bottom = min(changed_rows), max(changed_rows)
    columns = [c for c in range(width)
               if any(before[r * stride + c * 4:r * stride + c * 4 + 4] != after[r * stride + c * 4:r * stride + c * 4 + 4]
                      for r in range(top, bottom + 1))]
    box = (min(columns), top, max(columns) - min(columns) + 1, bottom - top + 1)
    baseline = settle(display, window, box)
    # The box must keep still while nothing is typed, or a change there would be taken for the echo.
    if wait_change(display, window, box, baseline, want_equal=False, limit=1.5) is not None:
        return None
    return box, baseline


def main():
    window, samples = int(sys.argv[1], 0), int(sys.argv[2])
    display = x11.XOpenDisplay(None)
    attributes = XWindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    whole = (0, 0, attributes.width, attributes.height)
    _, stride = grab_bytes(display, window, whole)
    found = None
    for _ in range(5):
        found = find_echo(display, window, whole, stride)
        if found:
            break
    if not found:
        raise SystemExit("no part of the screen changed with the typed key alone")
    box, baseline = found

    latencies = []
    for _ in range(samples):
        start = time.monotonic()
        key(display, "x")
        seen = wait_change(display, window, box, baseline, want_equal=False)
        key(display, "BackSpace")
        if wait_change(display, window, box, baseline, want_equal=True) is None:
            # Something else drew there: this sample measured it, not the key; look again.
            found = find_echo(display, window, whole, stride)
            if not found:
                raise SystemExit("the echo's place on the screen keeps changing by itself")
            box, baseline = found
            continue
        if seen is not None:
            latencies.append((seen - start) * 1000)
        time.sleep(0.02)
    if not latencies:
        raise SystemExit("no key was seen on the screen")
    latencies.sort()
    print(f"latency_p50_ms {statistics.median(latencies):.1f}")
    print(f"latency_p90_ms {latencies[min(len(latencies) - 1, int(len(latencies) * 0.9))]:.1f}")
    print(f"latency_p99_ms {latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]:.1f}")
    print(f"latency_samples {len(latencies)}")


if __name__ == "__main__":
    main()
