#include "Platform/Terminal/TerminalEmulator.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

std::string escaped(const QByteArray& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        }
    }
    return text;
}

void expectConsistent(const TerminalEmulator& emulator, int step)
{
    const ScreenPoint cursor = emulator.cursorPosition();
    ASSERT_GE(cursor.row, 0) << "step " << step;
    ASSERT_LT(cursor.row, emulator.rows()) << "step " << step;
    ASSERT_GE(cursor.column, 0) << "step " << step;
    ASSERT_LT(cursor.column, emulator.columns()) << "step " << step;
    const TerminalBuffer& buffer = emulator.activeBuffer();
    ASSERT_EQ(buffer.rows(), emulator.rows()) << "step " << step;
    ASSERT_LE(emulator.primaryBuffer().historySize(), emulator.historyLimit()) << "step " << step;
    for (int row = 0; row < emulator.rows(); ++row) {
        const TerminalLine& line = emulator.screenLine(row);
        ASSERT_EQ(line.columns(), emulator.columns()) << "step " << step << " row " << row;
        for (int column = 0; column < line.columns(); ++column) {
            const TerminalCell& cell = line.cell(column);
            if (cell.isWideTail()) {
                ASSERT_TRUE(column > 0 && line.cell(column - 1).has(TerminalAttribute::Wide)) << "step " << step;
            }
            if (cell.has(TerminalAttribute::Wide)) {
                ASSERT_TRUE(column + 1 < line.columns() && line.cell(column + 1).isWideTail()) << "step " << step << " row " << row;
            }
        }
    }
}

} // namespace

// Random streams built from the pieces escape sequences are made of, fed in random pieces with
// resizes in between, never crash the model or break its invariants.
TEST(TerminalHostileInput, RandomStreamsKeepTheModelConsistent)
{
    const QByteArray fragments[] = {
        "\x1b", "[", "]", "?", ";", "0", "1", "9", "99999999", "h", "l", "m", "H", "J", "K", "r", "S", "T", "L", "M",
        "@", "P", "X", "!p", "3J", "c", "\x07", "\x18", "\x1a", "\x1b\\", "\r", "\n", "\t", "\x08", "\x7f", "a", "Z ",
        "\xe4\xb8\xad", "\xcc\x81", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\x80", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h",
        "\x1b[?69h\x1b[3;7s", "\x1b[2;5r", "\x1b[999;999H", "\x1b#8", "\x1bP$q", "\x1b]4;1;?\x07", "\x1b]11;?\x1b\\",
        "\x1b[38;2;300;-1;5m", "\x1b[?1006;1003h", "\x1b[4h", "\x1b[10@", "\x1b[10P", "\x1b[5X", "\x1bM", "\x1b[?6h",
        "\x1b[?2004h", "\x1b(0", "lqk", "\x1b[6n", "\x1b[>c",
    };
    for (const unsigned seed : {20240611u, 3u, 13u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TerminalEmulator emulator(20, 6, 50);
        RecordingListener listener;
        emulator.setListener(&listener);

        for (int step = 0; step < 2000; ++step) {
            QByteArray chunk;
            const int pieces = std::uniform_int_distribution<int>(1, 24)(random);
            for (int i = 0; i < pieces; ++i)
                chunk += fragments[std::uniform_int_distribution<std::size_t>(0, std::size(fragments) - 1)(random)];
            emulator.feed(chunk);
            if (step % 97 == 0)
                emulator.resize(std::uniform_int_distribution<int>(1, 40)(random), std::uniform_int_distribution<int>(1, 12)(random));
            if (step % 389 == 0)
                emulator.setHistoryLimit(std::uniform_int_distribution<int>(0, 60)(random));
            SCOPED_TRACE("last chunk: " + escaped(chunk));
            expectConsistent(emulator, step);
            if (testing::Test::HasFatalFailure())
                return;
        }
        // Reading everything back works too.
        const TerminalBuffer& buffer = emulator.activeBuffer();
        const QString all = emulator.textBetween({0, 0}, {buffer.lineCount(), 0});
        EXPECT_LE(all.count(QLatin1Char('\n')), buffer.lineCount());
    }
}

TEST(TerminalHostileInput, OversizedSequencesAreDroppedWithoutGrowth)
{
    TerminalEmulator emulator(20, 4, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    const std::size_t before = emulator.memoryUsage();

    emulator.feed("\x1b]2;" + QByteArray(1 << 20, 'A') + "\x07");
    emulator.feed("\x1b[" + QByteArray(100000, '1') + "m");
    // A sixel image as wide as it may be (its own pixels are counted with the images).
    emulator.feed("\x1bP" + QByteArray(100000, 'q') + "\x1b\\");
    feed(emulator, "\x1b]2;ok\x07visible");

    EXPECT_EQ(listener.titles, QStringList{"ok"});
    EXPECT_TRUE(screenRows(emulator).contains(QStringLiteral("visible")));
    EXPECT_LT(emulator.memoryUsage(), before + 4096);
}

TEST(TerminalHostileInput, ExtremeSizesAreClamped)
{
    TerminalEmulator emulator(0, 0, -5);
    EXPECT_EQ(emulator.columns(), 1);
    EXPECT_EQ(emulator.rows(), 1);
    feed(emulator, "abc\xe4\xb8\xad\r\n\x1b[5@x");
    emulator.resize(1000000, 1000000);
    EXPECT_LE(emulator.columns(), 4096);
    EXPECT_LE(emulator.rows(), 2048);
    emulator.resize(2, 1);
    feed(emulator, "\xe4\xb8\xad\xe4\xb8\xad");
    expectConsistent(emulator, 0);
}

namespace {

struct HostileCase {
    const char* name;
    QByteArray bytes;
};

} // namespace

// A CSI with more parameter slots than a classic parser keeps (colons count as slots, and
// private and intermediate forms are no different) must neither corrupt the emulator nor
// swallow what follows.
TEST(TerminalHostileInput, CsiWithManyParametersLeavesTheEmulatorIntact)
{
    const HostileCase cases[] = {
        {"seventeen empty SGR parameters", "\x1b[;;;;;;;;;;;;;;;;m"},
        {"forty SGR parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m"},
        {"colon sub-parameters", "\x1b[4:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1:1m"},
        {"private mode list", "\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20h"},
        {"device attributes", "\x1b[>1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1c"},
        {"intermediate byte", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1 q"},
        {"cursor position", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalEmulator emulator(20, 4, 10);
        RecordingListener listener;
        emulator.setListener(&listener);
        for (int i = 0; i < 200; ++i)
            emulator.feed(c.bytes);
        feed(emulator, "\x1b[H\x1b[2Kok");
        EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("ok"));
        EXPECT_EQ(emulator.cursorPosition().row, 0);
        EXPECT_EQ(emulator.cursorPosition().column, 2);
        expectConsistent(emulator, 0);
    }
}

// A long SGR is carried out in full, as if it had been sent as several shorter ones.
TEST(TerminalHostileInput, LongSgrTakesEffectInFull)
{
    TerminalEmulator emulator(20, 4, 10);
    feed(emulator, "\x1b[0;1;3;4;7;9;38;2;255;100;0;48;2;0;0;255;53mX\x1b[mY");
    const TerminalCell& styled = emulator.screenLine(0).cell(0);
    EXPECT_EQ(styled.character(), U'X');
    EXPECT_TRUE(styled.has(TerminalAttribute::Bold));
    EXPECT_TRUE(styled.has(TerminalAttribute::Italic));
    EXPECT_TRUE(styled.has(TerminalAttribute::UnderlineSingle));
    EXPECT_TRUE(styled.has(TerminalAttribute::Reverse));
    EXPECT_TRUE(styled.has(TerminalAttribute::Strike));
    EXPECT_EQ(styled.foreground, TerminalColor::rgb(255, 100, 0));
    EXPECT_EQ(styled.background, TerminalColor::rgb(0, 0, 255));
    const TerminalCell& plain = emulator.screenLine(0).cell(1);
    EXPECT_EQ(plain.character(), U'Y');
    EXPECT_EQ(plain.attributes() & TerminalAttribute::PenMask, 0);
    EXPECT_TRUE(plain.foreground.isDefault());

    // Colour items are never cut in two: a run of 256-colour pairs keeps every colour.
    TerminalEmulator pairs(20, 4, 10);
    feed(pairs, "\x1b[38;5;1;48;5;2;38;5;3;48;5;4;38;5;5;48;5;6;38;5;7;48;5;8;1mZ");
    const TerminalCell& last = pairs.screenLine(0).cell(0);
    EXPECT_EQ(last.foreground, TerminalColor::palette(7));
    EXPECT_EQ(last.background, TerminalColor::palette(8));
    EXPECT_TRUE(last.has(TerminalAttribute::Bold));
}

// REP repeats the last printed character when it takes at least one cell, never more often
// than there are cells left on the screen, and does nothing otherwise.
TEST(TerminalHostileInput, RepeatFollowsTheLastPrintedCharacter)
{
    struct RepeatCase {
        const char* name;
        QByteArray bytes;
        QStringList rows;
    };
    const RepeatCase cases[] = {
        {"plain repeat", "a\x1b[3b", {"aaaa", "", ""}},
        {"default count", "a\x1b[b", {"aa", "", ""}},
        {"nothing printed yet", "\x1b[5bz", {"z", "", ""}},
        {"after a zero-width character", "\xe2\x80\x8b\x1b[b\x1b[5b\x1b[Hz", {"z", "", ""}},
        {"REP behind an escape sequence with an intermediate", "\x1b*[b\x1b([5b", {"b5b", "", ""}},
        {"wide character", "\xe4\xb8\xad\x1b[2b", {QString::fromUtf8("\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"), "", ""}},
        {"capped at the cells left", "ab\x1b[65535b", {"abbbbbbbbb", "bbbbbbbbbb", "bbbbbbbbbb"}},
        {"huge count", "\x1b[2;1Hc\x1b[2147483647b", {"", "cccccccccc", "cccccccccc"}},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalEmulator emulator(10, 3, 10);
        emulator.feed(c.bytes);
        EXPECT_EQ(screenRows(emulator), c.rows);
        EXPECT_EQ(emulator.primaryBuffer().historySize(), 0);
        expectConsistent(emulator, 0);
    }
}

// A cursor saved before the screen shrank is put back on the nearest cell whichever spelling
// of "restore cursor" the program uses, including escape sequences interrupted by control
// characters, so text printed after it shows and nothing is drawn past the last row.
TEST(TerminalHostileInput, SavedCursorStaysOnTheScreenAfterAShrink)
{
    const HostileCase restores[] = {
        {"ESC 8", "\x1b" "8"},
        {"ESC CR 8", "\x1b\r8"},
        {"ESC NUL 8", QByteArray("\x1b\x00" "8", 3)},
        {"ESC DEL 8", "\x1b\x7f" "8"},
        {"ESC high byte 8", "\x1b\xc3" "8"},
        {"leave alternate screen", "\x1b[?1049l"},
        {"ESC CR leave alternate screen", "\x1b\r[?1049l"},
    };
    for (const HostileCase& c : restores) {
        SCOPED_TRACE(c.name);
        TerminalEmulator emulator(12, 12, 10);
        feed(emulator, "\x1b[10;3H");
        if (c.bytes.contains("1049"))
            feed(emulator, "\x1b[?1049h");
        else
            feed(emulator, "\x1b" "7");
        emulator.resize(6, 4);
        emulator.feed(c.bytes);
        feed(emulator, "X");
        EXPECT_EQ(screenRows(emulator).at(3), QStringLiteral("  X"));
        feed(emulator, "\x1b#6\x1b#8");
        expectConsistent(emulator, 0);
    }
}

// Status requests (DECRQSS) are answered for the settings the emulator knows; a request for
// anything else, and any other DCS string, is skipped without an answer.
TEST(TerminalHostileInput, OnlyKnownStatusRequestsAreAnswered)
{
    TerminalEmulator emulator(20, 4, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    feed(emulator, "\x1b[1m\x1bP$qm\x1b\\");
    EXPECT_TRUE(listener.replies.startsWith("\x1bP1$r")) << escaped(listener.replies);
    EXPECT_TRUE(listener.replies.endsWith("m\x1b\\")) << escaped(listener.replies);
    for (const char* request : {"\x1bP$qt\x1b\\", "\x1bP$q\"p\x07", "\x1bP$qmm~\xff\xff\x1b\\", "\x1bPq#0;2;0;0;0#0!10~\x1b\\"}) {
        SCOPED_TRACE(escaped(request));
        listener.replies.clear();
        feed(emulator, request);
        feed(emulator, "\r\x1b[2Kok");
        EXPECT_TRUE(listener.replies.isEmpty()) << escaped(listener.replies);
    }
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("ok"));
}

// A capability query naming a flood of capabilities gets a bounded answer; one huge name is
// refused.
TEST(TerminalHostileInput, CapabilityQueriesAreBounded)
{
    TerminalEmulator emulator(20, 4, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    QByteArray flood = "\x1bP+q";
    for (int i = 0; i < 100000; ++i)
        flood += "6b6631;";
    emulator.feed(flood + "\x1b\\");
    EXPECT_TRUE(listener.replies.startsWith("\x1bP1+r6b6631=")) << escaped(listener.replies.left(40));
    EXPECT_LT(listener.replies.size(), 8192);
    listener.replies.clear();
    emulator.feed("\x1bP+q" + QByteArray(200000, 'a') + "\x1b\\ok");
    EXPECT_EQ(listener.replies, QByteArray("\x1bP0+r\x1b\\"));
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("ok"));
}
