#!/usr/bin/env python3
"""CPU time and echo delay per keystroke of a Quillora session's zsh, without the terminal.

Starts zsh in a pseudo-terminal the way a session does (the shell integration with its nonce,
the session's history file, zsh-autosuggestions), then types LINES command lines a key at a
time: each key is written once the previous one's echo was read. Prints the shell's CPU time per
key (its own and its waited-for children's, from /proc), and the median and 90th percentile of
the time from writing a key to reading its echo.

Usage: zshkeys.py [--plain] [--history N] [--lines N] [--setting NAME=VALUE]... [ZSHRC_EXTRA]
  --plain leaves the integration and the plugin out (zsh with the same prompt and history only, for comparison);
  --history N entries in the history file (default 5000, commands like a developer's);
  --setting NAME=VALUE is put in the environment of the shell, before the integration loads.
"""
import argparse
import os
import pty
import random
import select
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLUGIN = "/usr/share/zsh-autosuggestions/zsh-autosuggestions.zsh"
TYPED = ["git status", "ls -la src/Platform", "make -j3 test", "grep -rn TerminalView src", "cd ../build && ninja"]


def history_file(path, entries):
    rng = random.Random(7)
    words = ["git", "ls", "cd", "make", "grep", "cmake", "ninja", "python3", "ssh", "vim", "cat", "less", "docker"]
    arguments = ["status", "-la", "src", "build", "--all", "-j3", "log", "diff", "commit -m wip", "host.example", "README.md"]
    with open(path, "w") as f:
        for i in range(entries):
            line = " ".join([rng.choice(words)] + [rng.choice(arguments) for _ in range(rng.randrange(1, 5))])
            f.write(f": {1700000000 + i}:0;{line}\n")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime (fields 14-17 counted from 1; 2 fields precede the split).
    return sum(int(value) for value in fields[11:15])


def read_until(fd, wanted, limit=10.0):
    data = b""
    deadline = time.monotonic() + limit
    while wanted not in data:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            raise SystemExit(f"waited {limit} s for {wanted!r}; read {data[-200:]!r}")
        data += os.read(fd, 65536)
    return data


def drain(fd, quiet=0.05):
    while select.select([fd], [], [], quiet)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:  # the shell has gone
            return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--history", type=int, default=5000)
    parser.add_argument("--lines", type=int, default=20)
    parser.add_argument("--setting", action="append", default=[])
    parser.add_argument("extra", nargs="?", default="")
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zshkeys-")
    history = os.path.join(folder, "history")
    history_file(history, options.history)
    with open(os.path.join(folder, ".zshrc"), "w") as f:
        f.write("PS1='zk> '\n")
        f.write(options.extra + "\n")
        if options.plain:
            f.write(f"HISTFILE={history}\nHISTSIZE=10000\nSAVEHIST=10000\nsetopt extended_history\n")
        else:
            f.write('source "$QUILLORA_BOOTSTRAP"\n')
    environment = {"HOME": folder, "ZDOTDIR": folder, "TERM": "xterm-256color", "PATH": os.environ["PATH"],
                   "LANG": "C.UTF-8"}
    if not options.plain:
        environment.update({"QUILLORA_BOOTSTRAP": os.path.join(ROOT, "resources", "quillora_bootstrap.zsh"),
                            "QUILLORA_HISTORY_FILE": history, "QUILLORA_AUTOSUGGESTIONS_FILE": PLUGIN,
                            "QUILLORA_OSC_NONCE_FD": "3"})
    for setting in options.setting:
        name, _, value = setting.partition("=")
        environment[name] = value
    nonce_read, nonce_write = os.pipe()
    os.write(nonce_write, b"0123456789abcdef\n")
    os.close(nonce_write)
    pid, master = pty.fork()
    if pid == 0:
        os.dup2(nonce_read, 3)
        os.execvpe("zsh", ["zsh", "-i"], environment)
    os.close(nonce_read)
    read_until(master, b"zk> ")
    drain(master, 0.3)
    # One line first, so that every hook and the plugin's widgets are in place.
    os.write(master, b"true\r")
    read_until(master, b"zk> ")
    drain(master, 0.3)
    before = cpu_ticks(pid)
    delays, keys = [], 0
    for i in range(options.lines):
        line = TYPED[i % len(TYPED)]
        for character in line:
            start = time.monotonic()
            os.write(master, character.encode())
            read_until(master, character.encode())
            delays.append((time.monotonic() - start) * 1000)
            keys += 1
        drain(master, 0.02)
        os.write(master, b"\x15")  # Ctrl-U: the next line starts empty
        drain(master, 0.02)
    drain(master, 0.3)
    ticks = cpu_ticks(pid) - before
    os.write(master, b"exit\r")
    drain(master, 0.3)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    delays.sort()
    per_key = ticks / os.sysconf("SC_CLK_TCK") / keys * 1000
    print(f"zsh_cpu_ms_per_key {per_key:.2f} echo_p50_ms {statistics.median(delays):.2f} "
          f"echo_p90_ms {delays[int(len(delays) * 0.9)]:.2f} keys {keys}")


if __name__ == "__main__":
    main()
