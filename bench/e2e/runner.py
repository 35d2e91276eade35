#!/usr/bin/env python3
"""Runs inside the terminal under test: writes each workload to the terminal and times it.

Usage: runner.py [--baseline FILE] [--reference FILE] WORKLOAD_FOLDER RESULTS_FILE RUNS NAME...

For each run and workload (interleaved), the terminal is put in raw mode (output
post-processing off for "crlf"), the clock starts, the file is copied to the terminal in large
writes, and a cursor-position request (ESC [ 6 n) follows it. The terminal answers only once it
has parsed everything before it, so the clock stops when the reply arrives. One line per
measurement goes to RESULTS_FILE: "NAME SECONDS BYTES WRITER_SECONDS", the last being the CPU
time this writer spent in the measurement (the kernel's side of writing to a pseudo-terminal
included): when it comes close to SECONDS, the writer, not the reader, set the pace. A line
"done" ends the file.

--baseline FILE measures the pty alone (ptyalone.py) with the same workload around the
measurements in the terminal, and adds its lines to FILE; --reference FILE does the same with
the kernel's default line settings; --c-baseline FILE the same as --baseline with the reader
in C (ptyalone.c, built by scripts/bench-e2e and named by PTYALONE_C). Each run of a workload is then a block in mirror order:
reference, baseline, terminal, terminal, baseline, reference. A run is slower straight after
another kind of run (on a VM whose scheduler packs threads, a terminal run right after pty-alone
runs took up to half as long again as one after a terminal run), so half of the terminal's
measurements follow the pty alone and half follow the terminal, and the same for the baseline;
a drift of the machine's speed over the block cancels out too.

With QUILLORA_PID set (the terminal's process), each measurement in the terminal also adds a
line to RESULTS_FILE.threads: "NAME THREAD CPU_MS WAITING_MS ..." for the main thread ("main")
and the pty reader thread ("pty-reader"), from /proc/PID/task/TID/schedstat: the CPU time the
thread used in the run, and the time it was ready to run but waited for a CPU.
"""
import os
import subprocess
import sys
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))


def read_reply(fd):
    reply = b""
    while not reply.endswith(b"R"):
        chunk = os.read(fd, 64)
        if not chunk:
            raise SystemExit("the terminal closed")
        reply += chunk
    return reply


def measure_alone(folder, results, name, *options):
    """One measurement of the pty alone, on a pseudo-terminal of its own."""
    environment = {key: value for key, value in os.environ.items() if key != "QUILLORA_PID"}
    reader = [sys.executable, os.path.join(HERE, "ptyalone.py")]
    if options == ("--c",):
        reader, options = [os.environ["PTYALONE_C"]], ()
    subprocess.run([*reader, *options, sys.executable, os.path.abspath(__file__),
                    folder, results, "1", name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=environment,
                   check=True)


def thread_times(pid):
    """CPU and run-queue wait in nanoseconds of the main and pty reader threads of process pid."""
    times = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm, open(f"/proc/{pid}/task/{tid}/schedstat") as stat:
                thread = "main" if tid == pid else comm.read().strip()
                cpu, waiting = (int(value) for value in stat.read().split()[:2])
        except OSError:
            continue  # the thread ended
        if thread in ("main", "pty-reader"):
            times[thread] = (cpu, waiting)
    return times


def measure(fd_in, fd_out, name, data, threads=None, pid=None):
    """One measurement in the terminal: its result line; with threads, the times of process pid's
    threads in it go to that file."""
    attrs = termios.tcgetattr(fd_in)
    if name == "crlf":
        attrs[1] &= ~termios.OPOST
    else:
        attrs[1] |= termios.OPOST | termios.ONLCR
    termios.tcsetattr(fd_in, termios.TCSANOW, attrs)
    os.write(fd_out, b"\x1b[H\x1b[2J")
    os.write(fd_out, b"\x1b[6n")
    read_reply(fd_in)
    view = memoryview(data)
    before = thread_times(pid) if threads else {}
    start = time.monotonic()
    writer_start = time.process_time()
    while view:
        written = os.write(fd_out, view[:1 << 20])
        view = view[written:]
    os.write(fd_out, b"\x1b[6n")
    read_reply(fd_in)
    elapsed = time.monotonic() - start
    writer = time.process_time() - writer_start
    if before:
        after = thread_times(pid)
        threads.write(name + "".join(f" {thread} {(after[thread][0] - cpu) / 1e6:.1f} {(after[thread][1] - waiting) / 1e6:.1f}"
                                     for thread, (cpu, waiting) in sorted(before.items()) if thread in after) + "\n")
        threads.flush()
    return f"{name} {elapsed:.4f} {len(data)} {writer:.4f}\n"


def main():
    arguments = sys.argv[1:]
    alone = []
    while arguments[:1] in (["--baseline"], ["--reference"], ["--c-baseline"]):
        alone.append((arguments[1], {"--baseline": (), "--reference": ("--kernel-defaults",),
                                     "--c-baseline": ("--c",)}[arguments[0]]))
        arguments = arguments[2:]
    folder, results, runs, names = arguments[0], arguments[1], int(arguments[2]), arguments[3:]
    fd_in, fd_out = sys.stdin.fileno(), sys.stdout.fileno()
    saved = termios.tcgetattr(fd_in)
    data = {name: open(os.path.join(folder, name), "rb").read() for name in names}
    pid = os.environ.get("QUILLORA_PID")
    threads = open(results + ".threads", "a") if pid else None
    with open(results, "a") as out:
        try:
            tty.setraw(fd_in)
            for _ in range(runs):
                for name in names:
                    for file, options in reversed(alone):
                        measure_alone(folder, file, name, *options)
                    for _ in range(2 if alone else 1):
                        out.write(measure(fd_in, fd_out, name, data[name], threads, pid))
                        out.flush()
                    for file, options in alone:
                        measure_alone(folder, file, name, *options)
        finally:
            termios.tcsetattr(fd_in, termios.TCSANOW, saved)
            os.write(fd_out, b"\x1b[m\x1b[H\x1b[2J")
            if threads:
                threads.close()
        out.write("done\n")


if __name__ == "__main__":
    main()
