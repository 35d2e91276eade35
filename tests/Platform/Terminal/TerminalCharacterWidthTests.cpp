#include "Platform/Terminal/TerminalCharacterWidth.h"

#include <gtest/gtest.h>

// Widths across the scripts and blocks, including both sides of the table of the first two
// planes and the code points that are no characters at all.
TEST(TerminalCharacterWidth, WidthsOfTheBlocks)
{
    struct Case {
        char32_t character;
        int width;
        const char* name;
    };
    const Case cases[] = {
        {0x00, 0, "NUL"},
        {0x1B, 0, "ESC"},
        {0x41, 1, "A"},
        {0x7F, 0, "DEL"},
        {0x85, 0, "C1 control"},
        {0xAD, 1, "soft hyphen"},
        {0xE9, 1, "e acute"},
        {0x141, 1, "L with stroke"},
        {0x301, 0, "combining acute"},
        {0x416, 1, "Cyrillic Zhe"},
        {0x483, 0, "Cyrillic combining titlo"},
        {0x5D0, 1, "Hebrew Alef"},
        {0x64B, 0, "Arabic fathatan"},
        {0x1100, 2, "Hangul leading consonant"},
        {0x1160, 0, "Hangul medial vowel"},
        {0x1E9E, 1, "capital sharp s"},
        {0x200B, 0, "zero-width space"},
        {0x200D, 0, "zero-width joiner"},
        {0x2014, 1, "em dash"},
        {0x202E, 0, "right-to-left override"},
        {0x20AC, 1, "euro sign"},
        {0x2500, 1, "box drawing"},
        {0x231A, 2, "watch"},
        {0x2E80, 2, "CJK radical"},
        {0x3000, 2, "ideographic space"},
        {0x302A, 0, "ideographic tone mark"},
        {0x3099, 0, "kana voicing mark"},
        {0x3042, 2, "Hiragana A"},
        {0x4E2D, 2, "CJK ideograph"},
        {0xAC00, 2, "first Hangul syllable"},
        {0xD7A3, 2, "last Hangul syllable"},
        {0xD7A4, 1, "after the Hangul syllables"},
        {0xFE0F, 0, "variation selector 16"},
        {0xFF21, 2, "fullwidth A"},
        {0xFF61, 1, "halfwidth ideographic full stop"},
        {0xFFFD, 1, "replacement character"},
        {0x10300, 1, "Old Italic A"},
        {0x1D167, 0, "musical combining mark"},
        {0x1F3FD, 2, "skin tone modifier"},
        {0x1F600, 2, "grinning face"},
        {0x1F680, 2, "rocket"},
        {0x1F650, 1, "ornamental leaf, not an emoji"},
        {0x1FAFF, 2, "last of the wide symbols"},
        {0x1FFFF, 1, "end of the second plane"},
        {0x20000, 2, "CJK extension B"},
        {0x2FFFD, 2, "end of the third plane"},
        {0xE0001, 0, "language tag"},
        {0xE0100, 0, "variation selector 17"},
        {0x10FFFF, 1, "last code point"},
        {0x110000, 0, "past the last code point"},
        {0xFFFFFFFF, 0, "far past it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalCharacterWidth::of(c.character), c.width) << c.name;
}
