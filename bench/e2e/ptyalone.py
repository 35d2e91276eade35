#!/usr/bin/env python3
"""The pty alone: runs a command on a 120 x 40 pseudo-terminal and drains its output as fast as
it can, without any terminal emulation, answering each cursor-position request (ESC [ 6 n)
once everything before it has been read. The baseline scripts/bench-e2e divides by.

Usage: ptyalone.py COMMAND [ARGS...]
"""
import fcntl
import os
import pty
import struct
import sys
import termios


def main():
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[1], sys.argv[1:])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    tail = b""
    while True:
        try:
            chunk = os.read(master, 1 << 20)
        except OSError:
            break
        if not chunk:
            break
        # A request split across reads is still found.
        window = tail + chunk
        count = window.count(b"\x1b[6n")
        for _ in range(count):
            os.write(master, b"\x1b[1;1R")
        tail = window[-3:] if not window.endswith(b"\x1b[6n") else b""
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
