#!/usr/bin/env python3
"""Start-up to the first prompt drawn: starts a terminal and polls the X screen (XGetImage of
the root window) until the prompt's marker shows, a cell background of palette colour 201
(#ff00ff) that the bench's .zshrc puts in the prompt. Pixels, not the shell's own report: the
prompt counts once it is on the screen.

Usage: firstprompt.py PIDFILE COMMAND [ARGS...]
Prints "startup S" (seconds from starting COMMAND to the marker on screen) and writes the
terminal's process id to PIDFILE; the terminal keeps running.
"""
import ctypes
import ctypes.util
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

# Blue, green, red (and padding) of #ff00ff in a 32-bit image.
MARKER = b"\xff\x00\xff"


def marker_shown(display, root, width, height):
    image = x11.XGetImage(display, root, 0, 0, width, height, (1 << 64) - 1, 2)
    if not image:
        return False
    contents = image.contents
    data = ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
    x11.XFree(contents.data)
    x11.XFree(image)
    at = data.find(MARKER)
    while at >= 0:
        # A whole pixel, and a run of them (a cell, not a stray glyph edge).
        if at % 4 == 0 and data[at:at + 16] == (MARKER + data[at + 3:at + 4]) * 4:
            return True
        at = data.find(MARKER, at + 1)
    return False


def main():
    pidfile, command = sys.argv[1], sys.argv[2:]
    display = x11.XOpenDisplay(None)
    root = x11.XDefaultRootWindow(display)
    width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
    if marker_shown(display, root, width, height):
        raise SystemExit("the marker is on the screen before the terminal starts")
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    with open(pidfile, "w") as f:
        f.write(f"{process.pid}\n")
    while not marker_shown(display, root, width, height):
        if process.poll() is not None:
            raise SystemExit(f"{command[0]} ended with status {process.returncode} before its prompt was drawn")
        if time.monotonic() - start > 120:
            raise SystemExit("no prompt on the screen after 120 s")
    print(f"startup {time.monotonic() - start:.3f}")


if __name__ == "__main__":
    main()
