#!/usr/bin/env python3
"""Writes the terminal's table of character widths (how many cells a code point takes) from the
Unicode Character Database as Debian's unicode-data package ships it (/usr/share/unicode).

    make_character_widths.py UNICODE_FOLDER OUTPUT

The build runs it; OUTPUT is a C++ fragment that TerminalCharacterWidth.cpp includes. The rules
are those of the C library's wcwidth(), which shells and most programs count cells with, so the
cursor of a program and the terminal's stay together:

- 2 for East_Asian_Width Wide and Fullwidth (unassigned code points of the ideograph blocks and
  planes 2 and 3 included, as the data file lists them) and for Emoji_Presentation, except the
  regional indicators, which pair up into flags and are counted one cell each;
- 0 for nonspacing and enclosing marks and format characters (Mn, Me, Cf) except the soft hyphen
  and the prepended concatenation marks, for the medial vowels and final consonants of Hangul
  Jamo (they join the syllable before them), and for the C0 and C1 controls;
- 2 for the circled numbers U+3248..U+324F (ambiguous width) and the Yijing hexagrams
  U+4DC0..U+4DFF, as the C library counts them;
- 1 for everything else, unassigned code points included.

It also lists the characters that an emoji presentation selector (U+FE0F) makes two cells wide:
the narrow ones with an "emoji style" standardized variation sequence."""
import pathlib
import sys


def code_point_ranges(path, wanted):
    """(first, last) of each line of a UCD property file whose fields after the first satisfy
    `wanted`."""
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [field.strip() for field in line.split(";")]
        if wanted(fields[1:]):
            first, _, last = fields[0].partition("..")
            yield int(first, 16), int(last or first, 16)


def general_categories(path):
    categories = {}
    range_start = None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        code, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code
        elif name.endswith(", Last>"):
            for c in range(range_start, code + 1):
                categories[c] = category
        else:
            categories[code] = category
    return categories


def widths(ucd):
    width = [1] * 0x110000

    def set_ranges(ranges, value, exclude=lambda c: False):
        for first, last in ranges:
            for c in range(first, last + 1):
                if not exclude(c):
                    width[c] = value

    set_ranges(code_point_ranges(ucd / "EastAsianWidth.txt", lambda f: f[0] in ("W", "F")), 2)
    regional_indicator = lambda c: 0x1F1E6 <= c <= 0x1F1FF
    set_ranges(code_point_ranges(ucd / "emoji" / "emoji-data.txt", lambda f: f[0] == "Emoji_Presentation"), 2,
               regional_indicator)
    for c, category in general_categories(ucd / "UnicodeData.txt").items():
        if category in ("Mn", "Me", "Cf", "Cc"):
            width[c] = 0
    set_ranges(code_point_ranges(ucd / "PropList.txt", lambda f: f[0] == "Prepended_Concatenation_Mark"), 1)
    width[0x00AD] = 1
    set_ranges([(0x1160, 0x11FF), (0xD7B0, 0xD7FF)], 0)
    set_ranges([(0x3248, 0x324F), (0x4DC0, 0x4DFF)], 2)
    return width


def emoji_style_bases(ucd):
    bases = set()
    path = ucd / "emoji" / "emoji-variation-sequences.txt"
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        sequence, style = [field.strip() for field in line.split(";")[:2]]
        code_points = [int(part, 16) for part in sequence.split()]
        if style == "emoji style" and code_points[1:] == [0xFE0F]:
            bases.add(code_points[0])
    return sorted(bases)


def merged_ranges(code_points):
    ranges = []
    for c in code_points:
        if ranges and ranges[-1][1] == c - 1:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ucd = pathlib.Path(sys.argv[1])
    width = widths(ucd)

    # Two levels: each block of 256 code points names one of the distinct blocks, whose widths
    # take two bits per code point.
    blocks = {}
    block_of = []
    for start in range(0, 0x110000, 256):
        packed = bytes(sum(width[start + i + j] << (2 * j) for j in range(4)) for i in range(0, 256, 4))
        block_of.append(blocks.setdefault(packed, len(blocks)))
    if len(blocks) > 256:
        sys.exit("more distinct blocks than one byte can number")

    version = "unknown"
    first_line = (ucd / "EastAsianWidth.txt").read_text(encoding="utf-8").splitlines()[0]
    if "-" in first_line:
        version = first_line.split("-", 1)[1].removesuffix(".txt")

    out = []
    out.append(f"// Generated by tools/make_character_widths.py from the Unicode {version} data files; do not edit.")
    out.append(f"const std::uint8_t TerminalCharacterWidth::s_blockOf[{len(block_of)}] = {{")
    for i in range(0, len(block_of), 32):
        out.append("    " + ", ".join(str(b) for b in block_of[i:i + 32]) + ",")
    out.append("};")
    out.append(f"const std::uint8_t TerminalCharacterWidth::s_widths[{len(blocks)}][64] = {{")
    for packed in blocks:
        out.append("    {" + ", ".join(str(b) for b in packed) + "},")
    out.append("};")
    ranges = merged_ranges([c for c in emoji_style_bases(ucd) if width[c] == 1])
    out.append(f"const char32_t TerminalCharacterWidth::s_emojiStyleBases[{len(ranges)}][2] = {{")
    for i in range(0, len(ranges), 6):
        out.append("    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in ranges[i:i + 6]))
    out.append("};")
    text = "\n".join(out) + "\n"

    output = pathlib.Path(sys.argv[2])
    # Rewritten only when it changed, so that the build does not recompile for nothing.
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
