#pragma once

#include <array>
#include <cstdint>

// The number of cells a character takes on the terminal: 0 for combining marks, format
// characters and controls (they join the character before them or are not shown), 2 for East
// Asian wide and fullwidth characters and the emoji shown as emoji by default, 1 otherwise.
//
// The widths come from the Unicode data files of the system (Debian's unicode-data), turned into
// a table by tools/make_character_widths.py at build time, by the rules of the C library's
// wcwidth(): programs count cells with it, so they and the terminal agree where the cursor is.
class TerminalCharacterWidth {
public:
    static int of(char32_t character)
    {
        if (character >= 0x20 && character < 0x300)
            return character < 0x7F || character >= 0xA0 ? 1 : 0;
        // CJK ideographs and Hangul syllables, most of East Asian text: wide throughout, so
        // known without the table (whose lookup is two loads, one after the other).
        if (character - 0x3400 <= 0x9FFF - 0x3400 || character - 0xAC00 <= 0xD7A3 - 0xAC00)
            return 2;
        if (character > 0x10FFFF)
            return 0;
        return s_widths[s_blockOf[character >> 8]][(character & 0xFF) >> 2] >> ((character & 3) * 2) & 3;
    }

    // True for a narrow character that the emoji presentation selector (U+FE0F) after it turns
    // into a two-cell emoji ("❤" U+2764 alone is one cell, "❤️" two).
    static bool widensWithEmojiPresentation(char32_t character)
    {
        if (character < emojiStyleBitsEnd)
            return (s_emojiStyleBits[character / 64] >> (character % 64)) & 1;
        return isEmojiStyleBaseAbove(character);
    }

private:
    static bool isEmojiStyleBaseAbove(char32_t character);

    // The code points below this one have a bit each in s_emojiStyleBits: the keycap digits,
    // arrows, hearts and other symbols, most of what the selector follows.
    static constexpr char32_t emojiStyleBitsEnd = 0x2C00;
    static const std::array<std::uint64_t, emojiStyleBitsEnd / 64> s_emojiStyleBits;
    // Per block of 256 code points, the index of its widths in s_widths.
    static const std::uint8_t s_blockOf[0x1100];
    // The distinct blocks: 64 bytes of four two-bit widths, the lowest bits first.
    static const std::uint8_t s_widths[][64];
    // Sorted ranges (first, last) of the characters widensWithEmojiPresentation() is true for.
    static const char32_t s_emojiStyleBases[][2];
};
