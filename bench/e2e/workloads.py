#!/usr/bin/env python3
"""Writes the throughput workloads of scripts/bench-e2e into a folder.

Usage: workloads.py FOLDER MEGABYTES

Each file is about MEGABYTES long:
  lines   seq-style short lines ("123456\\n")
  crlf    the same with CRLF (for a terminal with output post-processing off)
  sgr     words in 256-colour and truecolour SGR, bold and underline
  cjk     UTF-8 text mixing CJK, colour emoji and Latin
  latin   UTF-8 text of accented Latin only
  alt     the alternate screen, cursor jumps to random cells with short coloured writes
"""
import os
import random
import sys


def fill(path, size, produce):
    chunks, total = [], 0
    while total < size:
        piece = produce().encode()
        chunks.append(piece)
        total += len(piece)
    with open(path, "wb") as f:
        f.write(b"".join(chunks))


def main():
    folder, megabytes = sys.argv[1], float(sys.argv[2])
    size = int(megabytes * 1024 * 1024)
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(42)
    counter = iter(range(1, 1 << 40))
    fill(f"{folder}/lines", size, lambda: f"{next(counter)}\n")
    counter = iter(range(1, 1 << 40))
    fill(f"{folder}/crlf", size, lambda: f"{next(counter)}\r\n")

    words = ["alpha", "beta", "gamma", "delta", "terminal", "render", "quick", "brown", "fox"]

    def sgr():
        line = []
        for _ in range(12):
            kind = rng.randrange(4)
            if kind == 0:
                line.append(f"\x1b[38;5;{rng.randrange(256)}m{rng.choice(words)}")
            elif kind == 1:
                line.append(f"\x1b[38;2;{rng.randrange(256)};{rng.randrange(256)};{rng.randrange(256)}m{rng.choice(words)}")
            elif kind == 2:
                line.append(f"\x1b[1;4;48;5;{rng.randrange(256)}m{rng.choice(words)}\x1b[22;24m")
            else:
                line.append(f"\x1b[m{rng.choice(words)}")
        return " ".join(line) + "\x1b[m\n"
    fill(f"{folder}/sgr", size, sgr)

    cjk_words = ["中文", "漢字", "日本語", "한국어", "テスト", "😀", "🚀", "🎉", "❤️", "👍", "word", "résumé"]
    fill(f"{folder}/cjk", size, lambda: " ".join(rng.choice(cjk_words) for _ in range(14)) + "\n")
    latin_words = ["résumé", "naïve", "façade", "über", "déjà", "crème", "brûlée", "señor", "Ærø", "smörgåsbord"]
    fill(f"{folder}/latin", size, lambda: " ".join(rng.choice(latin_words) for _ in range(12)) + "\n")

    def alt():
        return "".join(f"\x1b[{rng.randrange(1, 41)};{rng.randrange(1, 111)}H\x1b[38;5;{rng.randrange(256)}m{rng.choice(words)}"
                       for _ in range(20))
    fill(f"{folder}/alt", size, alt)
    # The alternate screen around it.
    with open(f"{folder}/alt", "rb") as f:
        body = f.read()
    with open(f"{folder}/alt", "wb") as f:
        f.write(b"\x1b[?1049h" + body + b"\x1b[m\x1b[?1049l")


if __name__ == "__main__":
    main()
