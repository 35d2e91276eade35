#include "Platform/Terminal/TerminalSelection.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace {

AbsolutePoint at(const TerminalEmulator& emulator, int screenRow, int column)
{
    const TerminalBuffer& buffer = emulator.activeBuffer();
    return buffer.toAbsolute(buffer.toBuffer({screenRow, column}));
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
    for (const Case& c : cases) {
        TerminalSelection selection;
        selection.start(at(emulator, c.anchor.row, c.anchor.column), c.unit);
        selection.extend(at(emulator, c.head.row, c.head.column));
        EXPECT_EQ(selection.text(emulator), c.text) << c.name;
    }
}

TEST(TerminalSelection, FollowsItsTextIntoTheHistoryAndEndsWithIt)
{
    TerminalEmulator emulator(10, 2, 3);
    feed(emulator, "pick me\r\nother");
    TerminalSelection selection;
    selection.start(at(emulator, 0, 0), TerminalSelection::Unit::Character);
    selection.extend(at(emulator, 0, 3));

    feed(emulator, "\r\nmore\r\nlines");
    EXPECT_EQ(selection.text(emulator), QStringLiteral("pick"));
    EXPECT_TRUE(selection.contains(emulator.activeBuffer(), {0, 2}));

    feed(emulator, "\r\n1\r\n2\r\n3");
    EXPECT_FALSE(selection.range(emulator.activeBuffer()).has_value()) << "its line was dropped";
    EXPECT_EQ(selection.text(emulator), QString());
}

TEST(TerminalSelection, AnExactRangeEndsBeforeItsEnd)
{
    TerminalEmulator emulator(10, 2, 3);
    feed(emulator, "abcdef");
    TerminalSelection selection;
    selection.select(at(emulator, 0, 1), at(emulator, 0, 4));
    EXPECT_EQ(selection.text(emulator), QStringLiteral("bcd"));
    selection.clear();
    EXPECT_FALSE(selection.isActive());
}
