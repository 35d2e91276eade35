#include "Platform/Terminal/TerminalSelection.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace {

AbsolutePoint at(const TerminalEmulator& emulator, int screenRow, int column)
{
    const TerminalBuffer& buffer = emulator.activeBuffer();
    return buffer.toAbsolute(buffer.toBuffer({screenRow, column}));
}

// A selection from one screen cell to another, in `unit`.
TerminalSelection selected(const TerminalEmulator& emulator, ScreenPoint anchor, ScreenPoint head,
                           TerminalSelection::Unit unit = TerminalSelection::Unit::Character)
{
    TerminalSelection selection;
    selection.start(emulator.activeBuffer(), at(emulator, anchor.row, anchor.column), unit);
    selection.extend(emulator.activeBuffer(), at(emulator, head.row, head.column));
    return selection;
}

} // namespace

TEST(TerminalSelection, UnitsSelectCharactersWordsAndLines)
{
    TerminalEmulator emulator(30, 3, 10);
    feed(emulator, "cd /usr/local/bin && ls\r\nsecond line\r\n\xe4\xb8\xad\xe6\x96\x87 wide");

    struct Case {
        const char* name;
        ScreenPoint anchor;
        ScreenPoint head;
        TerminalSelection::Unit unit;
        QString text;
    };
    const Case cases[] = {
        {"characters, both ends included", {0, 3}, {0, 6}, TerminalSelection::Unit::Character, "/usr"},
        {"characters backwards", {0, 6}, {0, 3}, TerminalSelection::Unit::Character, "/usr"},
        {"a path is one word", {0, 8}, {0, 8}, TerminalSelection::Unit::Word, "/usr/local/bin"},
        {"words across lines", {0, 19}, {1, 2}, TerminalSelection::Unit::Word, "&& ls\nsecond"},
        {"lines", {0, 5}, {1, 0}, TerminalSelection::Unit::Line, "cd /usr/local/bin && ls\nsecond line\n"},
        {"a wide character is taken whole", {2, 1}, {2, 2}, TerminalSelection::Unit::Character, QStringLiteral("中文")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected(emulator, c.anchor, c.head, c.unit).text(emulator), c.text) << c.name;
}

// A line longer than the screen is wide wraps onto the next rows; a double or triple click on
// any of its rows takes the word or the line whole, and copies it as one line.
TEST(TerminalSelection, WordsAndLinesGoOnAcrossSoftWraps)
{
    TerminalEmulator emulator(10, 5, 10);
    // "echo " then a 23-character word: rows "echo abcde", "fghijklmno", "pqrstuvw", then a
    // line of its own.
    feed(emulator, "echo abcdefghijklmnopqrstuvw\r\nnext line");
    ASSERT_EQ(screenRows(emulator), (QStringList{"echo abcde", "fghijklmno", "pqrstuvw", "next line", ""}));

    struct Case {
        const char* name;
        ScreenPoint anchor;
        ScreenPoint head;
        TerminalSelection::Unit unit;
        QString text;
    };
    const Case cases[] = {
        {"a word clicked on its first row", {0, 6}, {0, 6}, TerminalSelection::Unit::Word, "abcdefghijklmnopqrstuvw"},
        {"a word clicked on its middle row", {1, 4}, {1, 4}, TerminalSelection::Unit::Word, "abcdefghijklmnopqrstuvw"},
        {"a word clicked on its last row", {2, 7}, {2, 7}, TerminalSelection::Unit::Word, "abcdefghijklmnopqrstuvw"},
        {"a word before a wrap ends at its own end", {0, 2}, {0, 2}, TerminalSelection::Unit::Word, "echo"},
        {"a line clicked on its first row", {0, 1}, {0, 1}, TerminalSelection::Unit::Line,
         "echo abcdefghijklmnopqrstuvw\n"},
        {"a line clicked on its last row", {2, 1}, {2, 1}, TerminalSelection::Unit::Line,
         "echo abcdefghijklmnopqrstuvw\n"},
        {"lines dragged from a wrapped line to the next", {1, 3}, {3, 0}, TerminalSelection::Unit::Line,
         "echo abcdefghijklmnopqrstuvw\nnext line\n"},
        {"characters across the wrap join without a line break", {0, 8}, {1, 1}, TerminalSelection::Unit::Character,
         "defg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected(emulator, c.anchor, c.head, c.unit).text(emulator), c.text) << c.name;
}

TEST(TerminalSelection, FollowsItsTextIntoTheHistoryAndEndsWithIt)
{
    TerminalEmulator emulator(10, 2, 3);
    feed(emulator, "pick me\r\nother");
    TerminalSelection selection = selected(emulator, {0, 0}, {0, 3});

    feed(emulator, "\r\nmore\r\nlines");
    EXPECT_FALSE(selection.followContent(emulator.activeBuffer()));
    EXPECT_EQ(selection.text(emulator), QStringLiteral("pick"));
    EXPECT_TRUE(selection.contains(emulator.activeBuffer(), {0, 2}));

    feed(emulator, "\r\n1\r\n2\r\n3");
    EXPECT_FALSE(selection.range(emulator.activeBuffer()).has_value()) << "its line was dropped";
    EXPECT_EQ(selection.text(emulator), QString());
    EXPECT_TRUE(selection.followContent(emulator.activeBuffer()));
    EXPECT_FALSE(selection.isActive());
}

// The selection is made on "second" (row 1, columns 0-5) of a screen of four rows; then the
// program writes. Whatever happens to other cells, the selection keeps copying "second" as
// long as that text is there, wherever it moved, and ends once it is written over or erased.
TEST(TerminalSelection, StaysWithItsTextUntilThatTextChanges)
{
    struct Case {
        const char* name;
        const char* output;
        // The selected text afterwards; empty when the selection ended.
        QString text;
    };
    const Case cases[] = {
        {"the screen cleared as Ctrl+L does", "\x1b[H\x1b[2J$ ", ""},
        {"the screen cleared and the same rows written anew", "\x1b[H\x1b[2Jfirst\r\nothers", ""},
        {"its cells written over", "\x1b[2;1Hxxxx", ""},
        {"one selected cell written over", "\x1b[2;6HD", ""},
        {"its line erased", "\x1b[2;1H\x1b[2K", ""},
        {"its line deleted", "\x1b[2;1H\x1b[M", ""},
        {"its line pushed out of a scrolling region", "\x1b[2;3r\x1b[3;1H\n\n\x1b[r", ""},
        {"output on other rows", "\x1b[4;1Hmore output", "second"},
        {"the rest of its own row written", "\x1b[2;8Hmore", "second"},
        {"the same text written again in other colours", "\x1b[2;1H\x1b[31msecond\x1b[m", "second"},
        {"the screen scrolled: the text went up into the history", "\x1b[4;1H\n\n\n\n\n", "second"},
        {"a scrolling region moved it up", "\x1b[1;3r\x1b[3;1H\n\x1b[r", "second"},
        {"lines inserted above it moved it down", "\x1b[1;1H\x1b[L", "second"},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(20, 4, 10);
        feed(emulator, "first\r\nsecond line\r\nthird\r\n$ ");
        TerminalSelection selection = selected(emulator, {1, 0}, {1, 5});
        ASSERT_EQ(selection.text(emulator), QStringLiteral("second"));
        feed(emulator, c.output);
        const bool ended = selection.followContent(emulator.activeBuffer());
        EXPECT_EQ(ended, c.text.isEmpty()) << c.name;
        EXPECT_EQ(selection.text(emulator), c.text) << c.name;
    }
}

// Once its lines went into the history, no later output ends the selection: history does not
// change, and checking it costs nothing.
TEST(TerminalSelection, TextInTheHistoryStaysSelected)
{
    TerminalEmulator emulator(20, 3, 50);
    feed(emulator, "keep this\r\n\r\n\r\n");
    const TerminalBuffer& buffer = emulator.activeBuffer();
    ASSERT_EQ(historyRows(emulator), QStringList{"keep this"});
    TerminalSelection selection;
    selection.start(buffer, buffer.toAbsolute({0, 2}), TerminalSelection::Unit::Word);
    for (int i = 0; i < 10; ++i) {
        feed(emulator, "\x1b[H\x1b[2Jnew screen\r\nwith text\r\n");
        feed(emulator, "\r\n\r\n\r\n");
        EXPECT_FALSE(selection.followContent(emulator.activeBuffer()));
    }
    EXPECT_EQ(selection.text(emulator), QStringLiteral("keep"));
}

TEST(TerminalSelection, AnExactRangeEndsBeforeItsEnd)
{
    TerminalEmulator emulator(10, 2, 3);
    feed(emulator, "abcdef");
    TerminalSelection selection;
    selection.select(emulator.activeBuffer(), at(emulator, 0, 1), at(emulator, 0, 4));
    EXPECT_EQ(selection.text(emulator), QStringLiteral("bcd"));
    selection.clear();
    EXPECT_FALSE(selection.isActive());
}
