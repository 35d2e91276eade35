#include "Platform/Terminal/TerminalSearch.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

using TerminalSearch::Direction;
using TerminalSearch::Match;

namespace {

// "foo" twice in the history, then "FOO" and "foo" on the screen.
void fillHistoryAndScreen(TerminalEmulator& emulator)
{
    feed(emulator, "a foo b foo\r\nnothing\r\nFOO here\r\nxx\r\nlast foo");
}

QStringList walk(const TerminalBuffer& buffer, const QString& term, Qt::CaseSensitivity sensitivity, Direction direction, int steps)
{
    QStringList positions;
    std::optional<AbsolutePoint> from;
    for (int i = 0; i < steps; ++i) {
        const std::optional<Match> match = TerminalSearch::find(buffer, term, sensitivity, direction, from);
        if (!match)
            break;
        positions << QStringLiteral("%1:%2-%3").arg(match->start.line).arg(match->start.column).arg(match->end.column);
        from = match->start;
    }
    return positions;
}

} // namespace

TEST(TerminalSearch, WalksTheHistoryAndTheScreenInOrderAndWraps)
{
    TerminalEmulator emulator(12, 3, 20);
    fillHistoryAndScreen(emulator);
    const TerminalBuffer& buffer = emulator.activeBuffer();
    ASSERT_EQ(buffer.historySize(), 2) << "the first two lines are history";

    EXPECT_EQ(walk(buffer, "foo", Qt::CaseInsensitive, Direction::Forward, 6),
              (QStringList{"0:2-5", "0:8-11", "2:0-3", "4:5-8", "0:2-5", "0:8-11"}));
    EXPECT_EQ(walk(buffer, "foo", Qt::CaseInsensitive, Direction::Backward, 5),
              (QStringList{"4:5-8", "2:0-3", "0:8-11", "0:2-5", "4:5-8"}));
    EXPECT_EQ(walk(buffer, "foo", Qt::CaseSensitive, Direction::Forward, 4), (QStringList{"0:2-5", "0:8-11", "4:5-8", "0:2-5"}));
    EXPECT_EQ(walk(buffer, "FOO", Qt::CaseSensitive, Direction::Forward, 2), (QStringList{"2:0-3", "2:0-3"}));
    EXPECT_TRUE(walk(buffer, "missing", Qt::CaseInsensitive, Direction::Forward, 1).isEmpty());
    EXPECT_TRUE(walk(buffer, "", Qt::CaseInsensitive, Direction::Forward, 1).isEmpty());
}

TEST(TerminalSearch, MatchesStayWithinALineAndDoNotOverlap)
{
    TerminalEmulator emulator(6, 3, 10);
    feed(emulator, "aaaa\r\nab\r\ncd");
    const TerminalBuffer& buffer = emulator.activeBuffer();
    EXPECT_EQ(walk(buffer, "aa", Qt::CaseSensitive, Direction::Forward, 3), (QStringList{"0:0-2", "0:2-4", "0:0-2"}));
    EXPECT_TRUE(walk(buffer, "bc", Qt::CaseSensitive, Direction::Forward, 1).isEmpty()) << "no match across a line break";
}

TEST(TerminalSearch, ColumnsCountWideCharactersAsTwoCells)
{
    TerminalEmulator emulator(12, 2, 10);
    feed(emulator, "\xe4\xb8\xad\xe6\x96\x87 x\xe6\x96\x87");
    EXPECT_EQ(walk(emulator.activeBuffer(), QStringLiteral("文"), Qt::CaseSensitive, Direction::Forward, 2),
              (QStringList{"0:2-4", "0:6-8"}));
}

TEST(TerminalSearch, APositionInDroppedHistoryStartsOver)
{
    TerminalEmulator emulator(8, 2, 2);
    feed(emulator, "foo\r\n1\r\n2\r\nfoo");
    const std::optional<Match> first = TerminalSearch::find(emulator.activeBuffer(), "foo", Qt::CaseSensitive, Direction::Forward);
    ASSERT_TRUE(first);
    feed(emulator, "\r\n3\r\n4\r\n5");
    const std::optional<Match> next = TerminalSearch::find(emulator.activeBuffer(), "foo", Qt::CaseSensitive, Direction::Forward, first->start);
    ASSERT_TRUE(next);
    EXPECT_GT(next->start.line, first->start.line);
}
