#include "Platform/Terminal/TerminalCharacterWidth.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <string>
#include <utility>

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
        {0x0600, 1, "Arabic number sign, a format character that is shown"},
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
        {0x3248, 2, "circled number ten on black square"},
        {0x4DC0, 2, "hexagram for the creative heaven"},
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
        {0x1F1E6, 1, "regional indicator A, half of a flag"},
        {0x1F3F3, 1, "waving white flag, text presentation by default"},
        {0x1F5A5, 1, "desktop computer, text presentation by default"},
        {0x1F3FD, 2, "skin tone modifier"},
        {0x1F600, 2, "grinning face"},
        {0x1F680, 2, "rocket"},
        {0x1F650, 1, "ornamental leaf, not an emoji"},
        {0x1FAF8, 2, "rightwards pushing hand, the last wide symbol"},
        {0x1FAFF, 1, "unassigned after it"},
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

namespace {

// The C library's width of a code point in the C.UTF-8 locale, -1 where it has none (a control,
// or a code point its Unicode version does not assign).
class LibraryWidths {
public:
    LibraryWidths()
        : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
        , m_previous(m_locale ? uselocale(m_locale) : static_cast<locale_t>(nullptr))
    {
    }
    ~LibraryWidths()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    LibraryWidths(const LibraryWidths&) = delete;
    LibraryWidths& operator=(const LibraryWidths&) = delete;

    bool available() const { return m_locale != static_cast<locale_t>(nullptr); }
    static int of(char32_t c) { return wcwidth(static_cast<wchar_t>(c)); }
    static int of(const std::u32string& text)
    {
        const std::wstring wide(text.begin(), text.end());
        return wcswidth(wide.c_str(), wide.size());
    }

private:
    locale_t m_locale;
    locale_t m_previous;
};

} // namespace

// Shells and most programs count cells with wcwidth(): every code point it gives a width must
// take that many cells here, or the cursor of the program and the terminal's part.
TEST(TerminalCharacterWidth, AgreesWithTheCLibraryOnEveryCodePointItKnows)
{
    LibraryWidths library;
    ASSERT_TRUE(library.available()) << "no C.UTF-8 locale";
    ASSERT_EQ(LibraryWidths::of(0x4E00), 2) << "the locale's width table is not loaded";
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const int expected = LibraryWidths::of(c);
        if (expected < 0)
            continue;
        const int width = TerminalCharacterWidth::of(c);
        if (width != expected && ++mismatches <= 20)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << std::dec << ": " << width << " cells, the C library says "
                          << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// The deliberate differences from the C library, which counts code point by code point. Each
// entry says what wcswidth() gives (checked, so the table stays true) and the cells the text
// takes here.
TEST(TerminalCharacterWidth, DeliberateDifferencesFromTheCLibrary)
{
    LibraryWidths library;
    ASSERT_TRUE(library.available()) << "no C.UTF-8 locale";
    struct Difference {
        std::u32string text;
        int libraryWidth;
        int cells;
        const char* why;
    };
    const Difference differences[] = {
        {U"\u2764\uFE0F", 1, 2, "the emoji presentation selector asks for the heart as a two-cell emoji"},
        {U"1\uFE0F\u20E3", 1, 2, "a keycap with the selector is an emoji"},
        {U"\u263A\uFE0F", 1, 2, "the smiling face with the selector"},
    };
    for (const Difference& d : differences) {
        EXPECT_EQ(LibraryWidths::of(d.text), d.libraryWidth) << d.why;
        TerminalEmulator emulator(10, 1, 0);
        emulator.feed(QString::fromStdU32String(d.text).toUtf8());
        EXPECT_EQ(emulator.cursorPosition().column, d.cells) << d.why;
    }
}

// U+FE0F after a narrow character with an emoji form widens its cell; elsewhere it only joins
// the character before it.
TEST(TerminalCharacterWidth, EmojiPresentationSelectorWidensTheCharacterBeforeIt)
{
    struct Case {
        const char* name;
        QByteArray input;
        int columns;
        ScreenPoint cursor;
        int wideColumn; // the column that holds a two-cell character, or -1
        QString screen;
    };
    const Case cases[] = {
        {"heart with the selector", "\xe2\x9d\xa4\xef\xb8\x8fx", 10, {0, 3}, 0, QStringLiteral("\u2764\uFE0Fx")},
        {"heart alone", "\xe2\x9d\xa4x", 10, {0, 2}, -1, QStringLiteral("\u2764x")},
        {"a letter has no emoji form", "a\xef\xb8\x8fx", 10, {0, 2}, -1, QStringLiteral("a\uFE0Fx")},
        {"keycap", "1\xef\xb8\x8f\xe2\x83\xa3x", 10, {0, 3}, 0, QStringLiteral("1\uFE0F\u20E3x")},
        {"a heart that holds a mark already", "\xe2\x9d\xa4\xcc\x81\xef\xb8\x8fx", 10, {0, 3}, 0, QStringLiteral("\u2764\u0301\uFE0Fx")},
        {"already wide", "\xf0\x9f\x98\x80\xef\xb8\x8fx", 10, {0, 3}, 0, QStringLiteral("\U0001F600\uFE0Fx")},
        {"after red text", "\x1b[31m\xe2\x9d\xa4\xef\xb8\x8f", 10, {0, 2}, 0, QStringLiteral("\u2764\uFE0F")},
        {"no room at the right edge stays narrow", "abc\xe2\x9d\xa4\xef\xb8\x8f", 4, {0, 3}, -1, QStringLiteral("abc\u2764\uFE0F")},
        {"the last two columns", "ab\xe2\x9d\xa4\xef\xb8\x8fx", 4, {1, 1}, 2, QStringLiteral("ab\u2764\uFE0F")},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(c.columns, 2, 0);
        emulator.feed(c.input);
        EXPECT_EQ(emulator.cursorPosition(), c.cursor) << c.name;
        EXPECT_EQ(emulator.screenLine(0).text(TerminalLine::Trailing::Trim), c.screen) << c.name;
        for (int column = 0; column < c.columns; ++column)
            EXPECT_EQ(emulator.screenLine(0).cell(column).has(TerminalAttribute::Wide), column == c.wideColumn) << c.name << " column " << column;
    }
    // The pen of the character stays with it.
    TerminalEmulator emulator(10, 1, 0);
    emulator.feed("\x1b[31m\xe2\x9d\xa4\x1b[m\xef\xb8\x8f");
    EXPECT_EQ(emulator.screenLine(0).cell(0).foreground, TerminalColor::palette(1));
    EXPECT_EQ(emulator.screenLine(0).cell(1).foreground, TerminalColor::palette(1));
}

// The characters the selector widens, at both ends of their ranges and on either side of them,
// below and above the symbols that are looked up bit by bit.
TEST(TerminalCharacterWidth, EmojiFormsEndWhereTheirRangesEnd)
{
    const std::pair<char32_t, bool> cases[] = {
        {U'"', false},       {U'#', true},        {U'$', false},       {U'/', false},       {U'0', true},
        {U'9', true},        {U':', false},       {U'\u00A9', true},   {U'\u00AA', false},  {U'\u2762', false},
        {U'\u2763', true},   {U'\u2764', true},   {U'\u2765', false},  {U'\u2B04', false},  {U'\u2B05', true},
        {U'\u2B07', true},   {U'\u2B08', false},  {U'\U0001F16F', false}, {U'\U0001F170', true}, {U'\U0001F6F3', true},
        {U'\U0001F6F4', false},
    };
    for (const auto& [character, widens] : cases)
        EXPECT_EQ(TerminalCharacterWidth::widensWithEmojiPresentation(character), widens) << std::hex << static_cast<unsigned>(character);
}
