#!/usr/bin/env python3
"""The pty alone: runs a command on a 120 x 40 pseudo-terminal and drains its output as fast as
it can, without any terminal emulation, answering each cursor-position request (ESC [ 6 n)
once everything before it has been read. The baseline scripts/bench-e2e divides by;
ptyalone.c is the same reader in C, measured beside it to check this one.

The pseudo-terminal gets the line settings of a Quillora session's pty: IUTF8 on, so that the
line editor erases whole UTF-8 characters. The kernel's output processing costs more with it
on UTF-8 text (about a fifth on the CJK and Latin workloads), so a baseline without it would
count the kernel's cost against the terminal. --kernel-defaults leaves the kernel's settings
as they are, for comparison.

Usage: ptyalone.py [--kernel-defaults] COMMAND [ARGS...]
"""
import fcntl
import os
import pty
import struct
import sys
import termios

# Linux's IUTF8 input flag, which Python's termios module does not name.
IUTF8 = 0o40000


def main():
    command = sys.argv[1:]
    kernel_defaults = command[:1] == ["--kernel-defaults"]
    if kernel_defaults:
        command = command[1:]
    pid, master = pty.fork()
    if pid == 0:
        if not kernel_defaults:
            attrs = termios.tcgetattr(0)
            attrs[0] |= IUTF8
            termios.tcsetattr(0, termios.TCSANOW, attrs)
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    # One buffer for every read (a fresh megabyte per read, and joining the pieces, made this
    # baseline several times slower than the kernel). Its first three bytes keep the end of the
    # previous read, so that a request split across two reads is still found.
    buffer = bytearray(3 + (1 << 20))
    view = memoryview(buffer)
    reader = os.fdopen(master, "rb", buffering=0, closefd=False)
    kept = 0
    while True:
        try:
            count = reader.readinto(view[kept:])
        except OSError:
            break
        if not count:
            break
        end = kept + count
        requests = buffer.count(b"\x1b[6n", 0, end)
        for _ in range(requests):
            os.write(master, b"\x1b[1;1R")
        if buffer.endswith(b"\x1b[6n", 0, end):
            kept = 0
        else:
            kept = min(3, end)
            view[:kept] = view[end - kept:end]
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
