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
    emulator.feed("\x1bP" + QByteArray(100000, 'q') + "\x1b\\");
    feed(emulator, "\x1b]2;ok\x07visible");

    EXPECT_EQ(listener.titles, QStringList{"ok"});
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("visible"));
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
