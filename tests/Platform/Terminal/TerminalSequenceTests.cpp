// Sequence families as xterm documents them ("XTerm Control Sequences"): a small screen, the
// bytes, and the screen text, cursor or attributes they must leave.
#include "Platform/Terminal/TerminalParser.h"

#include "TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

namespace {

struct ScreenCase {
    const char* name;
    QByteArray input;
    QStringList screen;
    ScreenPoint cursor;
};

void expectScreens(const ScreenCase* cases, std::size_t count, int columns, int rows)
{
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenCase& c = cases[i];
        TerminalEmulator emulator(columns, rows, 10);
        emulator.feed(c.input);
        EXPECT_EQ(screenRows(emulator), c.screen) << c.name;
        EXPECT_EQ(emulator.cursorPosition(), c.cursor) << c.name;
    }
}

// Records what the parser hands over, one line per call.
class RecordingHandler : public TerminalParser::Handler {
public:
    void printAscii(const char* text, std::size_t size) override { printed += QString::fromLatin1(text, static_cast<qsizetype>(size)); }
    void printCharacter(char32_t character) override { printed += QString::fromUcs4(&character, 1); }
    void execute(unsigned char control) override { flush(), log << QStringLiteral("exec %1").arg(control); }
    void escapeSequence(const TerminalParser::Sequence& s) override { flush(), log << QStringLiteral("esc ") + describe(s); }
    void controlSequence(const TerminalParser::Sequence& s) override { flush(), log << QStringLiteral("csi ") + describe(s); }
    void deviceControlString(const TerminalParser::Sequence& header, const QByteArray& body) override
    {
        flush(), log << QStringLiteral("dcs ") + describe(header) + QStringLiteral(" body ") + QString::fromLatin1(body);
    }
    void string(TerminalParser::StringKind kind, const QByteArray& body, bool bell) override
    {
        flush();
        log << QStringLiteral("string %1 %2%3").arg(static_cast<int>(kind)).arg(QString::fromUtf8(body), bell ? QStringLiteral(" bel") : QString());
    }
    void flush()
    {
        if (!printed.isEmpty())
            log << QStringLiteral("print ") + printed;
        printed.clear();
    }
    static QString describe(const TerminalParser::Sequence& s)
    {
        QString text;
        if (s.leader)
            text += QLatin1Char(s.leader);
        for (int i = 0; i < s.count; ++i) {
            if (i > 0)
                text += s.isSubParameter(i) ? QLatin1Char(':') : QLatin1Char(';');
            if (s.raw(i) >= 0)
                text += QString::number(s.raw(i));
        }
        for (int i = 0; i < s.intermediateCount && i < TerminalParser::maximumIntermediates; ++i)
            text += QLatin1Char(s.intermediates[static_cast<std::size_t>(i)]);
        text += QLatin1Char(s.final);
        if (s.overflowed)
            text += QStringLiteral(" (overflowed)");
        return text;
    }

    QString printed;
    QStringList log;
};

QStringList parse(const QByteArray& bytes)
{
    TerminalParser parser;
    RecordingHandler handler;
    parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size()), handler);
    handler.flush();
    return handler.log;
}

// What a key event sends with the kitty keyboard flags `flags` pushed.
QByteArray kittyKeyBytes(int flags, const TerminalKeyEvent& event)
{
    TerminalEmulator keys(10, 2, 10);
    keys.feed("\x1b[>" + QByteArray::number(flags) + "u");
    return keys.keyEventInput(event);
}

} // namespace

TEST(TerminalParser, SplitsTheStreamIntoTextControlsAndSequences)
{
    struct Case {
        QByteArray input;
        QStringList log;
    };
    const Case cases[] = {
        {"ab\r\ncd", {"print ab", "exec 13", "exec 10", "print cd"}},
        {"\r\r\n\n\r\x1b[m\r", {"exec 13", "exec 13", "exec 10", "exec 10", "exec 13", "csi m", "exec 13"}},
        {"\x1b[1;22H", {"csi 1;22H"}},
        {"\x1b[?1049h\x1b[>c\x1b[ q", {"csi ?1049h", "csi >c", "csi  q"}},
        {"\x1b[38:2::10:20:30m", {"csi 38:2::10:20:30m"}},
        {"\x1b[;5m", {"csi ;5m"}},
        {"\x1b[5;m\x1b[m\x1b[;m", {"csi 5;m", "csi m", "csi ;m"}},
        {"\x1b[?25;1049l\x1b[>4;2m\x1b[=5u", {"csi ?25;1049l", "csi >4;2m", "csi =5u"}},
        {"\x1b[99999999;007H", {"csi 65535;7H"}},                   // values are capped
        {"\x1b[1\r2A", {"exec 13", "csi 12A"}},                      // C0 inside CSI runs at once
        {"\x1b[1?2hx", {"print x"}},                                 // a misplaced marker voids the sequence
        {"\x1b(0\x1b#8\x1b" "7", {"esc (0", "esc #8", "esc 7"}},
        {"\x1b\r8", {"exec 13", "esc 8"}},                           // C0 inside ESC runs at once
        {"\x1b]0;t\xc3\xa9\x07\x1b]2;x\x1b\\", {"string 0 0;té bel", "string 0 2;x"}},
        {"\x1b]2;cut\x1b[Aok", {"csi A", "print ok"}},               // ESC not followed by \ ends it unfinished
        {"\x1b]2;cancelled\x18ok", {"print ok"}},
        {"\x1b_Gi=1;AAAA\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\", {"string 1 Gi=1;AAAA", "string 2 pm", "string 3 sos"}},
        {"\x1bP1$qm\x1b\\\x1bPq#0~-\x1b\\", {"dcs 1$q body m", "dcs q body #0~-"}},
        {"a\xff" "b\xe4\xb8" "c\xed\xa0\x80" "d\xf4\x90\x80\x80" "e\xc0\xaf", {"print a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFDd\uFFFD\uFFFD\uFFFD\uFFFDe\uFFFD\uFFFD"}},
        {"\xe4\xb8\x1b[m", {"print \uFFFD", "csi m"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.input), c.log) << c.input.toStdString();
}

// Runs of printable ASCII are measured many bytes at a time: whatever ends a run, wherever it
// stands in the text, must end it at that byte and no other.
TEST(TerminalParser, TextRunsEndWhereTheFirstOtherByteStands)
{
    struct Case {
        QByteArray byte;
        // What the byte becomes: a log entry of its own, or text within the printed run.
        QString entry;
        QString text;
    };
    const Case cases[] = {
        {"\x07", QStringLiteral("exec 7"), {}},
        {"\x1f", QStringLiteral("exec 31"), {}},
        {"\x1b[m", QStringLiteral("csi m"), {}},
        {"\x7f", {}, {}},
        {"\x18", {}, {}},
        {"\x80", {}, QStringLiteral("\uFFFD")},
        {"\xff", {}, QStringLiteral("\uFFFD")},
        {"\xc3\xa9", {}, QStringLiteral("\u00E9")},
    };
    const QByteArray text = "The quick brown fox jumps over the lazy dog ~0123456789";
    for (const Case& c : cases) {
        for (qsizetype at = 0; at <= text.size(); ++at) {
            const QString before = QString::fromLatin1(text.left(at));
            const QString after = QString::fromLatin1(text.mid(at));
            QStringList expected;
            if (c.entry.isEmpty()) {
                expected << QStringLiteral("print ") + before + c.text + after;
            } else {
                if (!before.isEmpty())
                    expected << QStringLiteral("print ") + before;
                expected << c.entry;
                if (!after.isEmpty())
                    expected << QStringLiteral("print ") + after;
            }
            EXPECT_EQ(parse(text.left(at) + c.byte + text.mid(at)), expected) << c.byte.toHex().toStdString() << " at " << at;
        }
    }
}

// Text is decoded in one go where it can: that decoder must take exactly the well-formed UTF-8
// sequences (Unicode's table of them, written out here row by row), and for those the code
// point, whatever follows them and wherever the input ends.
TEST(TerminalParser, TextDecodingTakesExactlyTheWellFormedSequences)
{
    struct Row {
        unsigned char leadFirst, leadLast, secondFirst, secondLast;
        int length;
    };
    const Row table[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
        {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto expected = [&table](const unsigned char* bytes, int size, char32_t& codepoint) {
        if (bytes[0] >= 0x20 && bytes[0] <= 0x7E) {
            codepoint = bytes[0];
            return 1;
        }
        for (const Row& row : table) {
            if (bytes[0] < row.leadFirst || bytes[0] > row.leadLast)
                continue;
            if (size < row.length || bytes[1] < row.secondFirst || bytes[1] > row.secondLast)
                return 0;
            codepoint = bytes[0] & (row.length == 2 ? 0x1Fu : row.length == 3 ? 0x0Fu : 0x07u);
            for (int i = 1; i < row.length; ++i) {
                if (i > 1 && (bytes[i] < 0x80 || bytes[i] > 0xBF))
                    return 0;
                codepoint = (codepoint << 6) | (bytes[i] & 0x3Fu);
            }
            return row.length;
        }
        return 0;
    };
    // After the first two bytes, what may stand there: ASCII, the ends of the continuation range
    // and the bytes around them.
    const unsigned char others[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    int mismatches = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (const unsigned char third : others) {
                for (const unsigned char fourth : others) {
                    const unsigned char bytes[4] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second), third, fourth};
                    for (int size = 1; size <= 4; ++size) {
                        char32_t want = 0;
                        char32_t got = 0;
                        const int wantLength = expected(bytes, size, want);
                        const int gotLength = TerminalParser::decodePrintable(bytes, bytes + size, got);
                        if ((gotLength != wantLength || (wantLength > 0 && got != want)) && ++mismatches <= 10) {
                            ADD_FAILURE() << std::hex << first << ' ' << second << ' ' << int(third) << ' ' << int(fourth) << " in "
                                          << size << " bytes: length " << gotLength << " (" << wantLength << "), U+" << static_cast<unsigned>(got)
                                          << " (U+" << static_cast<unsigned>(want) << ")";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(TerminalParser, AnySplitOfTheInputGivesTheSameResult)
{
    const QByteArray stream = "x\xe4\xb8\xad\r\n\x1b[38;2;1;2;3m\xf0\x9f\x98\x80\r\r\n\x1b]2;title\x1b\\\x1bP$qr\x1b\\y\x1b[?25l"
                              "\x1b[H\x1b[2 q\x1b[4:3m\x1b(0z";
    const QStringList whole = parse(stream);
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        for (qsizetype second = cut; second < stream.size(); ++second) {
            TerminalParser parser;
            RecordingHandler handler;
            for (const QByteArray& piece : {stream.left(cut), stream.mid(cut, second - cut), stream.mid(second)})
                parser.parse(piece.constData(), static_cast<std::size_t>(piece.size()), handler);
            handler.flush();
            ASSERT_EQ(handler.log, whole) << "cut at " << cut << " and " << second;
        }
    }
}

// A control sequence that arrives whole is read in one go; one that arrives a byte at a time goes
// through the state machine. Both must hand over the same parameters.
TEST(TerminalParser, WholeAndPiecewiseControlSequencesAgree)
{
    const auto parameters = [](int count, const char* value) {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += (i > 0 ? ";" : "") + QByteArray(value);
        return list;
    };
    const QByteArray cases[] = {
        "\x1b[H", "\x1b[;H", "\x1b[;;H", "\x1b[5;H", "\x1b[;5H", "\x1b[0;0H", "\x1b[007;00m",
        "\x1b[65534;65535;65536;655350;6553;99999999999m", "\x1b[?;1049h", "\x1b[>;m", "\x1b[38;5;196;48;2;1;22;255m",
        "\x1b[" + parameters(31, "7") + "m", "\x1b[" + parameters(32, "7") + "m", "\x1b[" + parameters(33, "7") + "m",
        "\x1b[" + parameters(32, "") + "m", "\x1b[" + parameters(33, "") + "m", "\x1b[1;2:3m", "\x1b[1;2 q", "\x1b[1;2\x07H",
    };
    for (const QByteArray& sequence : cases) {
        const QByteArray stream = "a" + sequence + "b" + sequence;
        TerminalParser parser;
        RecordingHandler handler;
        for (const char byte : stream)
            parser.parse(&byte, 1, handler);
        handler.flush();
        EXPECT_EQ(parse(stream).join(QLatin1Char('|')).toStdString(), handler.log.join(QLatin1Char('|')).toStdString());
    }
}

TEST(TerminalParser, ParametersAndBodiesAreBounded)
{
    // 40 parameters: the first 32 are kept, the rest counted and ignored.
    QByteArray many = "\x1b[";
    for (int i = 1; i <= 40; ++i)
        many += QByteArray::number(i) + (i < 40 ? ";" : "");
    many += "m";
    const QStringList log = parse(many);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("csi 1;2;3;"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(";32m (overflowed)"))) << log[0].toStdString();

    EXPECT_EQ(parse("\x1b[99999999999999999999H"), QStringList{"csi 65535H"});
    EXPECT_EQ(parse("\x1b[1$$$p"), QStringList()) << "three intermediates: ignored, not misread";

    // An OSC body past the limit is dropped whole; the next one arrives.
    EXPECT_EQ(parse("\x1b]2;" + QByteArray(TerminalParser::maximumOscBody, 'a') + "\x07\x1b]2;ok\x07"), QStringList{"string 0 2;ok bel"});
    TerminalParser parser;
    RecordingHandler handler;
    const QByteArray flood(1 << 20, 'q');
    parser.parse("\x1b_", 2, handler);
    for (int i = 0; i < 3; ++i)
        parser.parse(flood.constData(), static_cast<std::size_t>(flood.size()), handler);
    EXPECT_LE(parser.memoryUsage(), TerminalParser::maximumStringBody + 64);
    parser.parse("\x1b\\ok", 4, handler);
    handler.flush();
    EXPECT_EQ(handler.log, QStringList{"print ok"});
    EXPECT_LT(parser.memoryUsage(), 4096u);
}

TEST(TerminalSequences, CursorMovement)
{
    const ScreenCase cases[] = {
        {"CUP and HVP are one-based; 0 means 1", "\x1b[2;3Ha\x1b[0;0fb", {"b", "  a", "", ""}, {0, 1}},
        {"CUP stops at the edges", "\x1b[99;99Hx", {"", "", "", "     x"}, {3, 5}},
        {"CUU CUD CUF CUB move and stop at the edges", "\x1b[3;3H\x1b[9A\x1b[2C\x1b[1Ba\x1b[9D\x1b[9Bb", {"", "    a", "", "b"}, {3, 1}},
        {"CNL and CPL go to the first column", "abc\x1b[2Ed\x1b[1Fe", {"abc", "e", "d", ""}, {1, 1}},
        {"CHA and VPA", "\x1b[4Ga\x1b[3db", {"   a", "", "    b", ""}, {2, 5}},
        {"HPR and VPR", "\x1b[2a\x1b[2ex", {"", "", "  x", ""}, {2, 3}},
        {"BS stops at column 0", "ab\x08\x08\x08" "c", {"cb", "", "", ""}, {0, 1}},
        {"pending wrap: the cursor stays on the last column", "abcdef", {"abcdef", "", "", ""}, {0, 5}},
        {"pending wrap: the next character wraps", "abcdefg", {"abcdef", "g", "", ""}, {1, 1}},
        {"pending wrap: CR cancels it", "abcdef\rX", {"Xbcdef", "", "", ""}, {0, 1}},
        {"pending wrap: BS leaves the last column", "abcdef\x08X", {"abcdXf", "", "", ""}, {0, 5}},
        {"autowrap off overwrites the last column", "\x1b[?7labcdefgh", {"abcdeh", "", "", ""}, {0, 5}},
        {"DECSC and DECRC", "\x1b[2;2H\x1b" "7\x1b[4;4H\x1b" "8x", {"", " x", "", ""}, {1, 2}},
        {"SCOSC and SCORC", "\x1b[3;5H\x1b[s\x1b[H\x1b[ux", {"", "", "    x", ""}, {2, 5}},
        {"origin mode is relative to the margins", "\x1b[2;3r\x1b[?6h\x1b[1;1Ha\x1b[9;1Hb", {"", "a", "b", ""}, {2, 1}},
        {"DECOM homes the cursor to the top margin", "\x1b[2;3r\x1b[?6h", {"", "", "", ""}, {1, 0}},
        {"text that ends on the last column leaves a wrap pending", "\x1b[3Gabcd\x1b[mX", {"  abcd", "X", "", ""}, {1, 1}},
        {"text that ends on the last column without autowrap", "\x1b[?7l\x1b[3Gabcd\x1b[mX", {"  abcX", "", "", ""}, {0, 5}},
        {"text that ends on the right margin", "\x1b[?69h\x1b[2;4s\x1b[2Gabc\x1b[md", {" abc", " d", "", ""}, {1, 2}},
        {"text that ends on the last column beside the margin", "\x1b[?69h\x1b[1;4s\x1b[6Gz\x1b[mX", {"     z", "X", "", ""}, {1, 1}},
    };
    expectScreens(cases, std::size(cases), 6, 4);
}

TEST(TerminalSequences, TabStops)
{
    const ScreenCase cases[] = {
        {"default every 8 columns", "a\tb\tc", {"a       b       c"}, {0, 17}},
        {"HTS sets, TBC 0 clears at the cursor", "\x1b[4G\x1bH\r\tx\x1b[4G\x1b[g\r\ty", {"   x    y"}, {0, 9}},
        {"TBC 3 clears all: HT goes to the last column", "\x1b[3g\tz", {"                   z"}, {0, 19}},
        {"CHT and CBT", "\x1b[2Ia\x1b[2Zb", {"        b       a"}, {0, 9}},
        {"CBT passes the left margin", "\x1b[?69h\x1b[5;15s\x1b[1;12H\x1b[Zx\x1b[1;12H\x1b[2Zy", {"y       x"}, {0, 1}},
    };
    expectScreens(cases, std::size(cases), 20, 1);
}

TEST(TerminalSequences, EraseInsertDelete)
{
    const QByteArray fill = "abcdef\r\nghijkl\r\nmnopqr";
    const ScreenCase cases[] = {
        {"ED 0 from the cursor", fill + "\x1b[2;3H\x1b[J", {"abcdef", "gh", ""}, {1, 2}},
        {"ED 1 to the cursor, inclusive", fill + "\x1b[2;3H\x1b[1J", {"", "   jkl", "mnopqr"}, {1, 2}},
        {"ED 2 the whole screen, cursor stays", fill + "\x1b[2;3H\x1b[2J", {"", "", ""}, {1, 2}},
        {"EL 0, 1 and 2", fill + "\x1b[1;3H\x1b[K\x1b[2;3H\x1b[1K\x1b[3;3H\x1b[2K", {"ab", "   jkl", ""}, {2, 2}},
        {"ECH erases without moving", fill + "\x1b[1;2H\x1b[3X", {"a   ef", "ghijkl", "mnopqr"}, {0, 1}},
        {"ICH pushes the rest right", fill + "\x1b[1;2H\x1b[2@", {"a  bcd", "ghijkl", "mnopqr"}, {0, 1}},
        {"DCH pulls the rest left", fill + "\x1b[1;2H\x1b[2P", {"adef", "ghijkl", "mnopqr"}, {0, 1}},
        {"ICH on a row above the scrolling region", fill + "\x1b[2;3r\x1b[1;1H\x1b[2@", {"  abcd", "ghijkl", "mnopqr"}, {0, 0}},
        {"DCH on a row above the scrolling region", fill + "\x1b[1;2r\x1b[3;1H\x1b[99P", {"abcdef", "ghijkl", ""}, {2, 0}},
        {"IRM inserts while printing", fill + "\x1b[1;2H\x1b[4hXY\x1b[4l", {"aXYbcd", "ghijkl", "mnopqr"}, {0, 3}},
        {"IL and DL inside the region only", fill + "\x1b[1;2r\x1b[1;1H\x1b[L\x1b[3;1H\x1b[M", {"", "abcdef", "mnopqr"}, {2, 0}},
        {"DL at the top discards the line", fill + "\x1b[H\x1b[M", {"ghijkl", "mnopqr", ""}, {0, 0}},
        {"SU and SD scroll the region", fill + "\x1b[2;3r\x1b[S", {"abcdef", "mnopqr", ""}, {0, 0}},
        {"DECALN fills the screen with E", fill + "\x1b#8", {"EEEEEE", "EEEEEE", "EEEEEE"}, {0, 0}},
    };
    expectScreens(cases, std::size(cases), 6, 3);

    // DL at the top row does not put lines into the history.
    TerminalEmulator emulator(6, 3, 10);
    emulator.feed(fill + "\x1b[H\x1b[2M");
    EXPECT_TRUE(historyRows(emulator).isEmpty());
}

TEST(TerminalSequences, LeftAndRightMargins)
{
    const ScreenCase cases[] = {
        {"DECSLRM needs DECLRMM", "\x1b[2;4sabc", {"abc", "", ""}, {0, 3}},
        {"text wraps at the right margin", "\x1b[?69h\x1b[2;4s\x1b[1;2Habcdef", {" abc", " def", ""}, {1, 3}},
        {"scrolling moves only the columns inside", "abcdef\r\nghijkl\r\nmnopqr\x1b[?69h\x1b[2;4s\x1b[3;2H\nX",
         {"ahijef", "gnopkl", "mX  qr"}, {2, 2}},
        {"DCH inside the margins", "abcdef\x1b[?69h\x1b[1;4s\x1b[1;2H\x1b[P", {"acd ef", "", ""}, {0, 1}},
        {"ICH below the scrolling region, inside the left and right margins",
         "\x1b[3;1Habcdef\x1b[1;2r\x1b[?69h\x1b[2;4s\x1b[3;3H\x1b[@", {"", "", "ab cef"}, {2, 2}},
        {"DCH beside the left and right margins does nothing", "abcdef\x1b[?69h\x1b[2;4s\x1b[1;6H\x1b[P", {"abcdef", "", ""}, {0, 5}},
        {"LF at the bottom margin beside the margins stays and scrolls nothing",
         "abcdef\x1b[2;1Hghijkl\x1b[?69h\x1b[2;4s\x1b[1;2r\x1b[2;6H\n\x1b" "D\x0b\x0cX", {"abcdef", "ghijkX", ""}, {1, 5}},
        {"NEL there goes to the left margin only", "\x1b[?69h\x1b[2;4s\x1b[1;2r\x1b[2;6H\x1b" "EX", {"", " X", ""}, {1, 2}},
        {"RI at the top margin beside the margins", "abcdef\x1b[?69h\x1b[2;4s\x1b[2;3r\x1b[2;6H\x1bMX", {"abcdef", "     X", ""}, {1, 5}},
        {"LF at the bottom margin inside them scrolls the rectangle", "abcdef\x1b[2;1Hghijkl\x1b[?69h\x1b[2;4s\x1b[1;2r\x1b[2;3H\nX",
         {"ahijef", "g X kl", ""}, {1, 3}},
    };
    expectScreens(cases, std::size(cases), 6, 3);
}

TEST(TerminalSequences, CharacterSets)
{
    const ScreenCase cases[] = {
        {"DEC special graphics in G0", "\x1b(0lqk\x1b(Bx", {"┌─┐x"}, {0, 4}},
        {"SO and SI switch to G1 and back", "\x1b)0a\x0eq\x0fq", {"a─q"}, {0, 3}},
        {"single shift for one character", "\x1b*0\x1bNqq", {"─q"}, {0, 2}},
        {"UK set replaces #", "\x1b(A#1", {"£1"}, {0, 2}},
        {"DECSC keeps the character sets", "\x1b(0\x1b" "7\x1b(B\x1b" "8q", {"─"}, {0, 1}},
    };
    expectScreens(cases, std::size(cases), 10, 1);
}

TEST(TerminalSequences, GraphicRendition)
{
    TerminalEmulator emulator(20, 2, 10);
    emulator.feed("\x1b[1;3;4;5;7;9ma\x1b[22;23;24;25;27;29mb\x1b[4:3mc\x1b[4:0;21md\x1b[0;38:2::10:20:30;48:5:17me"
                  "\x1b[0;38;2;1;2;3;48;5;200mf\x1b[0;91;102mg\x1b[0;0;1;3;4;7;9;38;2;255;100;0;48;2;0;0;255;53mh");
    const TerminalLine& line = emulator.screenLine(0);
    using namespace TerminalAttribute;
    EXPECT_EQ(line.cell(0).attributes(), Bold | Italic | UnderlineSingle | Blink | Reverse | Strike);
    EXPECT_EQ(line.cell(1).attributes(), 0);
    EXPECT_EQ(line.cell(2).attributes() & UnderlineMask, UnderlineCurly);
    EXPECT_EQ(line.cell(3).attributes() & UnderlineMask, UnderlineDouble);
    EXPECT_EQ(line.cell(4).foreground, TerminalColor::rgb(10, 20, 30));
    EXPECT_EQ(line.cell(4).background, TerminalColor::palette(17));
    EXPECT_EQ(line.cell(5).foreground, TerminalColor::rgb(1, 2, 3));
    EXPECT_EQ(line.cell(5).background, TerminalColor::palette(200));
    EXPECT_EQ(line.cell(6).foreground, TerminalColor::palette(9));
    EXPECT_EQ(line.cell(6).background, TerminalColor::palette(10));
    // Eighteen values in one SGR, all applied (53: overline, kept beside the cell).
    EXPECT_EQ(line.cell(7).attributes(), Bold | Italic | UnderlineSingle | Reverse | Strike | Styled);
    EXPECT_EQ(line.style(7).flags, TerminalCellStyle::Overline);
    EXPECT_EQ(line.cell(7).foreground, TerminalColor::rgb(255, 100, 0));
    EXPECT_EQ(line.cell(7).background, TerminalColor::rgb(0, 0, 255));
}

// The forms of SGR programs send most are carried out apart from the rest: each must leave the
// pen exactly as a longer sequence with the same meaning does, whatever the pen held before.
TEST(TerminalSequences, CommonRenditionFormsActAsTheGeneralForm)
{
    struct Case {
        QByteArray form;
        // The same rendition, spelt so that it is read parameter by parameter.
        QByteArray general;
    };
    const Case cases[] = {
        {"", "0;0"},
        {"0", "0;0"},
        {";", "0;0"}, // two empty parameters: two resets
        {"1", "1;1"},
        {"31", "39;31"},
        {"37", "39;37"},
        {"44", "49;44"},
        {"39", "39;39"},
        {"49", "49;49"},
        {"22", "22;22"},
        {"95", "39;95"},
        {"38;5;196", "39;38;5;196"},
        {"48;5;17", "49;48;5;17"},
        {"48;5;0", "49;48;5;0"},
        {"38;5;255", "39;38;5;255"},
        {"38;5;256", "38;5;256;38;5;256"}, // out of range: the colour stays
        {"38;5;", "38;5;;38;5;"},
        {"38;2;10;20;30", "39;38;2;10;20;30"},
        {"48;2;300;;7", "49;48;2;300;;7"},
        {"38;4;1", "38;4;1;38;4;1"},
        {"38;5;1;2;3", "38;5;1;38;5;1;2;3"},
        {"38:5:196", "39;38:5:196"},
        {"38:2:1:2:3", "39;38:2:1:2:3"},
        {"58;5;3", "59;58;5;3"},
        {"4:3", "24;4:3"},
    };
    // Pens with every kind of state the forms may have to keep or clear.
    const QByteArray pens[] = {
        "",
        "\x1b[1;2;3;4:4;5;7;8;9;53;58;5;9;38;2;1;2;3;48;5;4m",
        "\x1b[22;91;102m",
    };
    const auto written = [](const QByteArray& pen, const QByteArray& rendition) {
        TerminalEmulator emulator(10, 2, 10);
        emulator.feed(pen + "\x1b[" + rendition + "mx");
        const TerminalLine& line = emulator.screenLine(0);
        return std::make_pair(line.cell(0), line.style(0));
    };
    for (const QByteArray& pen : pens) {
        for (const Case& c : cases) {
            const auto form = written(pen, c.form);
            const auto general = written(pen, c.general);
            EXPECT_EQ(form.first, general.first) << c.form.toStdString() << " after " << pen.toStdString();
            EXPECT_EQ(form.second, general.second) << c.form.toStdString() << " after " << pen.toStdString();
        }
    }
    // And what the common forms mean.
    TerminalCell plain;
    plain.setCharacter('x');
    EXPECT_EQ(written("\x1b[1;7;38;5;9m", "").first, plain);
    EXPECT_EQ(written("", "38;5;196").first.foreground, TerminalColor::palette(196));
    EXPECT_EQ(written("", "48;2;300;;7").first.background, TerminalColor::rgb(255, 0, 7));
    EXPECT_EQ(written("\x1b[38;5;9m", "38;5;256").first.foreground, TerminalColor::palette(9));
}

TEST(TerminalSequences, AnswersToQueries)
{
    struct Case {
        QByteArray query;
        QByteArray reply;
    };
    const Case cases[] = {
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
        {"\x1b[3;4H\x1b[?6n", "\x1b[?3;4R"},
        {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[>q", "\x1bP>|Quillora\x1b\\"},
        {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
        {"\x1b[?1049$p", "\x1b[?1049;2$y"},
        {"\x1b[?9999$p", "\x1b[?9999;0$y"},
        {"\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
        {"\x1b[2;3r\x1bP$qr\x1b\\", "\x1bP1$r2;3r\x1b\\"},
        {"\x1b[5 q\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
        {"\x1bP$qxyz\x1b\\", ""},
        {"\x1b[1;3;4:3;38;5;100;48;2;1;2;3m\x1bP$qm\x1b\\", "\x1bP1$r0;1;3;4:3;38;5;100;48;2;1;2;3m\x1b\\"},
        {"\x1b[0;91;44m\x1bP$qm\x1b\\", "\x1bP1$r0;91;44m\x1b\\"},
        {"\x1b[4:5m\x1bP$qm\x1b\\", "\x1bP1$r0;4:5m\x1b\\"},
        // Window reports: the sizes (the text area and a cell of 9 by 17 pixels, the text
        // area in cells, as large as the screen's), the window's place at 0,0; titles are
        // never reported, the title stack and window changes are ignored.
        {"\x1b[14t\x1b[16t\x1b[18t\x1b[19t\x1b[13t", "\x1b[4;85;90t\x1b[6;17;9t\x1b[8;5;10t\x1b[9;5;10t\x1b[3;0;0t"},
        {"\x1b]2;secret\x07\x1b[21t\x1b[20t\x1b[22;0t\x1b[23;0t\x1b[8;50;50t\x1b[18t", "\x1b[8;5;10t"},
        // Identification: DA1, DECID as DA1, DA3, DECREQTPARM (as xterm, a VT100 answers it).
        {"\x1b[c\x1bZ", "\x1b[?62;4;22c\x1b[?62;4;22c"},
        {"\x1b[=c\x1b[=1c", "\x1bP!|00000000\x1b\\"},
        {"\x1b[x\x1b[1x\x1b[2x", "\x1b[2;1;1;128;128;1;0x\x1b[3;1;1;128;128;1;0x"},
        // DEC device status: the keyboard is ready, there is no printer.
        {"\x1b[?26n\x1b[?15n", "\x1b[?27;1;0;0n\x1b[?13n"},
        // Modes this terminal has in one state only: KAM, SRM, DECANM, DECNRCM, DECBKM.
        {"\x1b[2$p\x1b[12$p\x1b[?2$p\x1b[?42$p\x1b[?67$p", "\x1b[2;4$y\x1b[12;3$y\x1b[?2;3$y\x1b[?42;4$y\x1b[?67;4$y"},
        {"\x1b[2h\x1b[?67h\x1b[2$p\x1b[?67$p", "\x1b[2;4$y\x1b[?67;4$y"},
        // XTSAVE and XTRESTORE; a mode never saved keeps its state.
        {"\x1b[?7l\x1b[?7;2004s\x1b[?7h\x1b[?2004h\x1b[?7;2004r\x1b[?7$p\x1b[?2004$p", "\x1b[?7;2$y\x1b[?2004;2$y"},
        {"\x1b[?1000h\x1b[?1000r\x1b[?1000$p\x1b[?25l\x1b[?25s\x1b[?25h\x1b[?25s\x1b[?25l\x1b[?25r\x1b[?25$p",
         "\x1b[?1000;1$y\x1b[?25;1$y"},
        // DECSTR leaves no left and right margins mode; DECRC, SCORC and 1048/1049 leave
        // autowrap as it is.
        {"\x1b[?69h\x1b[!p\x1b[?69$p", "\x1b[?69;2$y"},
        {"\x1b[?7l\x1b" "7\x1b[?7h\x1b" "8\x1b[?7$p\x1b[?7h\x1b[s\x1b[?7l\x1b[u\x1b[?7$p", "\x1b[?7;1$y\x1b[?7;2$y"},
        {"\x1b[?7l\x1b[?1048h\x1b[?7h\x1b[?1048l\x1b[?7$p\x1b[?7l\x1b[?1049h\x1b[?7h\x1b[?1049l\x1b[?7$p", "\x1b[?7;1$y\x1b[?7;1$y"},
        {"\x1b[?6h\x1b" "7\x1b[?6l\x1b" "8\x1b[?6$p", "\x1b[?6;1$y"},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(10, 5, 10);
        emulator.setCellPixelSize(9, 17);
        RecordingListener listener;
        emulator.setListener(&listener);
        emulator.feed(c.query);
        EXPECT_EQ(listener.replies, c.reply) << c.query.mid(1).toStdString();
    }
}

// XTVERSION names the application and its version, as "XTerm(379)" names xterm.
TEST(TerminalSequences, VersionReport)
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));
    TerminalEmulator emulator(10, 5, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    emulator.feed("\x1b[>q\x1b[>0q\x1b[>1q");
    QCoreApplication::setApplicationVersion(version);
    EXPECT_EQ(listener.replies, QByteArray("\x1bP>|Quillora(2.5.1)\x1b\\\x1bP>|Quillora(2.5.1)\x1b\\"));
}

// XTGETTCAP: names and values in hexadecimal; known are the terminal's name, its colours and the
// strings its keys send now; the answer stops at the first unknown name, as xterm's does.
TEST(TerminalSequences, CapabilityQueries)
{
    const auto hex = [](const char* text) { return QByteArray(text).toHex(); };
    const auto query = [&hex](std::initializer_list<const char*> names) {
        QByteArray body;
        for (const char* name : names)
            body += (body.isEmpty() ? "" : ";") + hex(name);
        return "\x1bP+q" + body + "\x1b\\";
    };
    const auto answer = [&hex](std::initializer_list<std::pair<const char*, const char*>> pairs) {
        QByteArray body;
        for (const auto& [name, value] : pairs)
            body += (body.isEmpty() ? "" : ";") + hex(name) + '=' + hex(value).toUpper();
        return "\x1bP1+r" + body + "\x1b\\";
    };
    const QByteArray refused = "\x1bP0+r\x1b\\";
    struct Case {
        QByteArray modes;
        QByteArray query;
        QByteArray reply;
    };
    const Case cases[] = {
        {"", query({"TN", "Co", "RGB"}), answer({{"TN", "xterm-256color"}, {"Co", "256"}, {"RGB", "8"}})},
        {"", query({"name", "colors"}), answer({{"name", "xterm-256color"}, {"colors", "256"}})},
        {"", query({"kcuu1", "khome", "kbs", "kcbt", "kdch1", "knp"}),
         answer({{"kcuu1", "\x1b[A"}, {"khome", "\x1b[H"}, {"kbs", "\x7f"}, {"kcbt", "\x1b[Z"}, {"kdch1", "\x1b[3~"}, {"knp", "\x1b[6~"}})},
        {"\x1b[?1h", query({"kcuu1", "ku", "kend"}), answer({{"kcuu1", "\x1bOA"}, {"ku", "\x1bOA"}, {"kend", "\x1bOF"}})},
        {"", query({"kf1", "kf5", "kf12", "kf13", "kf27", "kf63", "k;", "F3", "Fr"}),
         answer({{"kf1", "\x1bOP"}, {"kf5", "\x1b[15~"}, {"kf12", "\x1b[24~"}, {"kf13", "\x1b[1;2P"}, {"kf27", "\x1b[1;5R"},
                 {"kf63", "\x1b[1;4R"}, {"k;", "\x1b[21~"}, {"F3", "\x1b[1;2P"}, {"Fr", "\x1b[1;4R"}})},
        {"", query({"kUP", "kUP5", "kDC3", "kRIT7", "kind", "kri", "ka1", "kc3"}),
         answer({{"kUP", "\x1b[1;2A"}, {"kUP5", "\x1b[1;5A"}, {"kDC3", "\x1b[3;3~"}, {"kRIT7", "\x1b[1;7C"}, {"kind", "\x1b[1;2B"},
                 {"kri", "\x1b[1;2A"}, {"ka1", "\x1b[H"}, {"kc3", "\x1b[6~"}})},
        // Refused: unknown names (and all after one), names that are no hexadecimal, nothing.
        {"", query({"Co", "kent", "TN"}), answer({{"Co", "256"}})},
        {"", query({"xyz", "Co"}), refused},
        {"", query({"kf64", "kUP8", "kf0"}), refused},
        {"", "\x1bP+qzz\x1b\\", refused},
        {"", "\x1bP+q544\x1b\\", refused},
        {"", "\x1bP+q\x1b\\", refused},
        {"", "\x1bP+q544e\x1b\\", "\x1bP1+r544e=787465726D2D323536636F6C6F72\x1b\\"},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(10, 5, 10);
        RecordingListener listener;
        emulator.setListener(&listener);
        emulator.feed(c.modes + c.query);
        EXPECT_EQ(listener.replies, c.reply) << c.query.mid(1).toStdString();
    }
}

TEST(TerminalSequences, ModesOfInput)
{
    TerminalEmulator emulator(80, 24, 10);
    EXPECT_EQ(emulator.focusInput(true), QByteArray());
    emulator.feed("\x1b[?1004h");
    EXPECT_EQ(emulator.focusInput(true), QByteArray("\x1b[I"));
    EXPECT_EQ(emulator.focusInput(false), QByteArray("\x1b[O"));

    // X10: presses only, no modifiers.
    emulator.feed("\x1b[?9h");
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {0, 0}, TerminalModifier::Control), QByteArray("\x1b[M !!"));
    EXPECT_EQ(emulator.mouseButtonInput(1, false, {0, 0}, 0), QByteArray());
    // Drag mode: motion only with a button held; urxvt encoding.
    emulator.feed("\x1b[?9l\x1b[?1002h\x1b[?1015h");
    EXPECT_EQ(emulator.mouseMoveInput({1, 1}, 0), QByteArray());
    EXPECT_EQ(emulator.mouseButtonInput(3, true, {1, 1}, TerminalModifier::Shift), QByteArray("\x1b[38;2;2M"));
    EXPECT_EQ(emulator.mouseMoveInput({2, 2}, 0), QByteArray("\x1b[66;3;3M"));
    EXPECT_EQ(emulator.mouseButtonInput(3, false, {2, 2}, 0), QByteArray("\x1b[35;3;3M"));
    // UTF-8 encoding reaches past column 223.
    TerminalEmulator wide(400, 5, 10);
    wide.feed("\x1b[?1000h");
    EXPECT_EQ(wide.mouseButtonInput(1, true, {0, 300}, 0), QByteArray()) << "the default encoding cannot say 301";
    wide.feed("\x1b[?1005h");
    EXPECT_EQ(wide.mouseButtonInput(1, true, {0, 300}, 0), QByteArray("\x1b[M \xc5\x8d!"));

    // Line feed / new line mode makes Enter send CR LF.
    emulator.feed("\x1b[20h");
    EXPECT_EQ(emulator.keyInput(TerminalKey::Enter, 0), QByteArray("\r\n"));
    emulator.feed("\x1b[?2026h");
    EXPECT_TRUE(emulator.isSynchronizedOutput());
    emulator.feed("\x1b[?2026l\x1b[?5h");
    EXPECT_FALSE(emulator.isSynchronizedOutput());
    EXPECT_TRUE(emulator.isReverseVideo());
    emulator.feed("\x1b[1 q");
    EXPECT_TRUE(emulator.isCursorBlinking());
    emulator.feed("\x1b[4 q");
    EXPECT_FALSE(emulator.isCursorBlinking());
    EXPECT_EQ(emulator.cursorShape(), TerminalCursorShape::Underline);
}

// Streams that crashed, hung or wrote out of bounds in the engine this one replaces.
TEST(TerminalSequences, HostileStreamsEndWell)
{
    QByteArray seventeen = "\x1b[";
    for (int i = 0; i < 17; ++i)
        seventeen += ';';
    const QByteArray streams[] = {
        seventeen + "m",
        "\x1b[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33;34;35h",
        "\x1b[>1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:19:20:21:22:23:24:25:26:27:28:29:30:31:32:33:34:35c",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20$p",
        "\xe2\x80\x8b\x1b[b",          // REP after a zero-width character
        "\x1b[b\x1b[65535b",           // REP before any character
        "\x1b[999;999Hx\x1b[65535b",   // REP from the last cell
    };
    for (const QByteArray& stream : streams) {
        TerminalEmulator emulator(20, 5, 10);
        emulator.feed(stream);
        emulator.feed("\r\nalive");
        EXPECT_TRUE(emulator.bufferText().contains(QStringLiteral("alive"))) << stream.toStdString();
    }

    // REP repeats a printed character, at most the cells left on the screen.
    TerminalEmulator rep(4, 2, 10);
    rep.feed("\x1b[2;3Hx\x1b[65535b");
    EXPECT_EQ(screenRows(rep), (QStringList{"", "  xx"}));
    rep.feed("\x1b[Hy\xe2\x80\x8b\x1b[2b");
    EXPECT_EQ(screenRows(rep).first(), QStringLiteral("y\u200B")) << "the zero-width character joined y and is not repeated";
    rep.feed("\x1b[Hz\x1b[2b");
    EXPECT_EQ(screenRows(rep).first(), QStringLiteral("zzz"));

    // A cursor saved before a shrinking resize and restored through ESC C0 8.
    TerminalEmulator emulator(80, 24, 10);
    emulator.feed("\x1b[24;80H\x1b" "7");
    emulator.resize(10, 3);
    emulator.feed("\x1b\r8\x1b#6x");
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{2, 9}));
    EXPECT_TRUE(emulator.bufferText().contains(QLatin1Char('x')));
    emulator.feed("\x1b[?1048l\x1b[u\x1b[?1049h\x1b[?1049ly");
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{2, 9}));
    EXPECT_TRUE(emulator.bufferText().endsWith(QLatin1Char('y')));
}

TEST(TerminalSequences, ProgramsSetAndResetColours)
{
    TerminalEmulator emulator(10, 2, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    TerminalPalette& palette = emulator.palette();
    palette.setDefaultForeground({1, 2, 3});
    palette.setPaletteColor(5, {9, 9, 9});

    emulator.feed("\x1b]4;5;rgb:ff/80/0;6;#102030;7;nonsense\x07\x1b]10;rgb:ffff/0/0\x07\x1b]11;#000;?\x07");
    EXPECT_EQ(palette.paletteColor(5), (TerminalRgb{0xff, 0x80, 0x00}));
    EXPECT_EQ(palette.paletteColor(6), (TerminalRgb{0x10, 0x20, 0x30}));
    EXPECT_EQ(palette.paletteColor(7), TerminalPalette::xtermColor(7)) << "a colour that does not parse changes nothing";
    EXPECT_EQ(palette.defaultForeground(), (TerminalRgb{0xff, 0, 0}));
    EXPECT_EQ(palette.defaultBackground(), (TerminalRgb{0, 0, 0}));
    EXPECT_EQ(palette.resolve(TerminalColor::palette(5), TerminalPalette::Role::Foreground), (TerminalRgb{0xff, 0x80, 0x00}));

    // The theme changing under a program's choice does not override it; a reset brings the
    // theme's colour back.
    palette.setDefaultForeground({4, 5, 6});
    EXPECT_EQ(palette.defaultForeground(), (TerminalRgb{0xff, 0, 0}));
    emulator.feed("\x1b]110\x07\x1b]104;5\x07");
    EXPECT_EQ(palette.defaultForeground(), (TerminalRgb{4, 5, 6}));
    EXPECT_EQ(palette.paletteColor(5), (TerminalRgb{9, 9, 9}));
    EXPECT_EQ(palette.paletteColor(6), (TerminalRgb{0x10, 0x20, 0x30}));
    emulator.feed("\x1b]104\x07\x1b" "c");
    EXPECT_EQ(palette.paletteColor(6), TerminalPalette::xtermColor(6));
    EXPECT_EQ(palette.defaultBackground(), (TerminalRgb{0, 0, 0}));
}

// Colours as X11 reads them, and so as xterm answers for them: the digits of "#RGB" are the high
// ones, a 16-bit component keeps its high byte, rgbi: gives intensities.
TEST(TerminalSequences, ColourAnswersFollowX11)
{
    struct Case {
        const char* colour;
        const char* answer; // "" when the colour is refused (the old one stays)
    };
    const Case cases[] = {
        {"#fff", "f0f0/f0f0/f0f0"},
        {"#123", "1010/2020/3030"},
        {"#ffffff", "ffff/ffff/ffff"},
        {"#123456789", "1212/4545/7878"},
        {"#ffff00001234", "ffff/0000/1212"},
        {"rgb:1234/5678/9abc", "1212/5656/9a9a"},
        {"rgb:12ff/80ff/00ff", "1212/8080/0000"},
        {"rgb:ff7f/0001/fffe", "ffff/0000/ffff"},
        {"rgb:f/8/0", "ffff/8888/0000"},
        {"rgb:7ff/800/801", "7f7f/8080/8080"},
        {"RGB:ff/0/0", "ffff/0000/0000"},
        {"rgbi:1/0.5/0", "ffff/8080/0000"},
        {"rgbi:0/.25/1e-1", "0000/4040/1919"},
        {"#1234", ""},
        {"rgb:fffff/0/0", ""},
        {"rgb:ff/0", ""},
        {"rgb:0x1/0/0", ""},
        {"rgbi:2/0/0", ""},
        {"rgbi:x/0/0", ""},
    };
    for (const Case& c : cases) {
        TerminalEmulator emulator(10, 2, 10);
        RecordingListener listener;
        emulator.setListener(&listener);
        emulator.feed(QByteArray("\x1b]4;1;rgb:11/22/33\x1b\\\x1b]4;1;") + c.colour + "\x1b\\\x1b]4;1;?\x1b\\");
        const QByteArray answer = *c.answer ? QByteArray(c.answer) : QByteArray("1111/2222/3333");
        EXPECT_EQ(listener.replies, "\x1b]4;1;rgb:" + answer + "\x1b\\") << c.colour;
    }
}

TEST(TerminalSequences, RareStylesAndLinksAreKeptBesideTheCells)
{
    TerminalEmulator emulator(20, 3, 10);
    emulator.feed("a\x1b[2;8;53;58:5:196mb\x1b[22;28mc\x1b[55;59md\x1b[2m\x1b[me");
    const TerminalLine& line = emulator.screenLine(0);
    EXPECT_TRUE(line.style(0).isPlain());
    EXPECT_EQ(line.style(1).flags, TerminalCellStyle::Faint | TerminalCellStyle::Invisible | TerminalCellStyle::Overline);
    EXPECT_EQ(line.style(1).underlineColor, TerminalColor::palette(196));
    EXPECT_EQ(line.style(2).flags, TerminalCellStyle::Overline);
    EXPECT_TRUE(line.style(3).isPlain());
    EXPECT_FALSE(line.cell(3).has(TerminalAttribute::Styled)) << "a plain cell costs nothing extra";
    EXPECT_TRUE(line.style(4).isPlain()) << "SGR 0 ends faint";

    // Dotted and dashed underlines are single ones to a reader of the cell's bits, told apart
    // beside the cell; another underline style or SGR 24 ends them.
    emulator.feed("\x1b[2;1H\x1b[4:4ma\x1b[4:5mb\x1b[4mc\x1b[4:5;24md\x1b[4:4;21me\x1b[m");
    struct Underline {
        std::uint16_t bits;
        std::uint8_t flags;
    };
    const Underline underlines[] = {{TerminalAttribute::UnderlineSingle, TerminalCellStyle::UnderlineDotted},
                                    {TerminalAttribute::UnderlineSingle, TerminalCellStyle::UnderlineDashed},
                                    {TerminalAttribute::UnderlineSingle, 0},
                                    {0, 0},
                                    {TerminalAttribute::UnderlineDouble, 0}};
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        const TerminalLine& underlined = emulator.screenLine(1);
        EXPECT_EQ(underlined.cell(column).attributes() & TerminalAttribute::UnderlineMask, underlines[column].bits);
        EXPECT_EQ(underlined.style(column).flags, underlines[column].flags);
    }
    emulator.feed("\x1b[2;1H\x1b[2K\x1b[1;6H");

    // OSC 8: cells printed between the start and the end of a link refer to it; SGR 0 does
    // not end a link; a styled cell overwritten plainly loses its style; styles move with
    // their cells.
    emulator.feed("\r\n\x1b]8;id=7;https://example.org/a\x1b\\li\x1b[0mnk\x1b]8;;\x1b\\ \x1b]8;;file:///tmp/x\x07" "f\x1b]8;;\x07");
    const TerminalLine& links = emulator.screenLine(1);
    const std::uint32_t first = links.style(0).hyperlink;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(links.style(3).hyperlink, first);
    EXPECT_EQ(links.style(4).hyperlink, 0u);
    EXPECT_EQ(emulator.hyperlink(first), QByteArray("https://example.org/a"));
    EXPECT_EQ(emulator.hyperlink(links.style(5).hyperlink), QByteArray("file:///tmp/x"));
    emulator.feed("\x1b[2;1H\x1b[2@");
    EXPECT_EQ(emulator.screenLine(1).style(2).hyperlink, first);
    EXPECT_EQ(emulator.screenLine(1).style(7).hyperlink, links.style(7).hyperlink);
    emulator.feed("\x1b[2;3HX");
    EXPECT_EQ(emulator.screenLine(1).style(2).hyperlink, 0u);

    // The table of links is bounded; old ids then read as no link.
    for (int i = 0; i < TerminalEmulator::maximumHyperlinks + 10; ++i)
        emulator.feed("\x1b]8;;https://example.org/" + QByteArray::number(i) + "\x07x\x1b]8;;\x07");
    EXPECT_EQ(emulator.hyperlink(first), QByteArray());
    emulator.feed("\x1b]8;;https://" + QByteArray(TerminalEmulator::maximumHyperlinkLength, 'a') + "\x07y");
    EXPECT_EQ(emulator.screenLine(emulator.cursorPosition().row).style(emulator.cursorPosition().column - 1).hyperlink, 0u)
        << "an over-long address is no link";
}

// Mode 1016: SGR reports in pixels of the text area, counted from 1 like cells.
TEST(TerminalSequences, SgrPixelMouseReports)
{
    TerminalEmulator emulator(10, 4, 10);
    RecordingListener listener;
    emulator.setListener(&listener);
    emulator.setCellPixelSize(8, 16);
    emulator.feed("\x1b[?1000h\x1b[?1016h");
    EXPECT_EQ(emulator.mouseEncoding(), TerminalMouseEncoding::SgrPixels);
    EXPECT_EQ(emulator.mouseButtonInput(1, true, {2, 3}, 0, TerminalPixelPoint{27, 40}), QByteArray("\x1b[<0;28;41M"));
    EXPECT_EQ(emulator.mouseButtonInput(1, false, {2, 3}, TerminalModifier::Control, TerminalPixelPoint{30, 41}),
              QByteArray("\x1b[<16;31;42m"));
    EXPECT_EQ(emulator.mouseButtonInput(3, true, {2, 3}, 0), QByteArray("\x1b[<2;25;33M")) << "no pixel: the cell's corner";
    EXPECT_EQ(emulator.mouseButtonInput(4, true, {0, 0}, 0, TerminalPixelPoint{-5, 100000}), QByteArray("\x1b[<64;1;64M"))
        << "clamped to the text area (80 x 64 pixels)";

    // Motion is reported when the reported position changes: every pixel here, every cell in
    // the cell encodings.
    emulator.feed("\x1b[?1003h");
    EXPECT_EQ(emulator.mouseMoveInput({0, 1}, 0, TerminalPixelPoint{10, 10}), QByteArray("\x1b[<35;11;11M"));
    EXPECT_EQ(emulator.mouseMoveInput({0, 1}, 0, TerminalPixelPoint{10, 10}), QByteArray());
    EXPECT_EQ(emulator.mouseMoveInput({0, 1}, 0, TerminalPixelPoint{11, 10}), QByteArray("\x1b[<35;12;11M"));
    emulator.feed("\x1b[?1006h");
    EXPECT_EQ(emulator.mouseMoveInput({0, 1}, 0, TerminalPixelPoint{12, 10}), QByteArray("\x1b[<35;2;1M"));
    EXPECT_EQ(emulator.mouseMoveInput({0, 1}, 0, TerminalPixelPoint{13, 11}), QByteArray()) << "the same cell";

    // The last encoding set wins; resetting one that is not in effect changes nothing.
    struct Case {
        const char* modes;
        TerminalMouseEncoding encoding;
        QByteArray query; // DECRQM for 1006 and 1016
    };
    const Case cases[] = {
        {"\x1b[?1006h\x1b[?1016h", TerminalMouseEncoding::SgrPixels, "\x1b[?1006;2$y\x1b[?1016;1$y"},
        {"\x1b[?1016h\x1b[?1006h", TerminalMouseEncoding::Sgr, "\x1b[?1006;1$y\x1b[?1016;2$y"},
        {"\x1b[?1016h\x1b[?1006h\x1b[?1016l", TerminalMouseEncoding::Sgr, "\x1b[?1006;1$y\x1b[?1016;2$y"},
        {"\x1b[?1006h\x1b[?1016h\x1b[?1006l", TerminalMouseEncoding::SgrPixels, "\x1b[?1006;2$y\x1b[?1016;1$y"},
        {"\x1b[?1006h\x1b[?1016h\x1b[?1016l", TerminalMouseEncoding::Default, "\x1b[?1006;2$y\x1b[?1016;2$y"},
        {"\x1b[?1016h\x1b[?1015h", TerminalMouseEncoding::Urxvt, "\x1b[?1006;2$y\x1b[?1016;2$y"},
        {"\x1b[?1016h\x1b" "c", TerminalMouseEncoding::Default, "\x1b[?1006;2$y\x1b[?1016;2$y"},
    };
    for (const Case& c : cases) {
        TerminalEmulator modes(10, 4, 10);
        RecordingListener replies;
        modes.setListener(&replies);
        modes.feed(c.modes);
        EXPECT_EQ(modes.mouseEncoding(), c.encoding) << c.modes + 1;
        modes.feed("\x1b[?1006$p\x1b[?1016$p");
        EXPECT_EQ(replies.replies, c.query) << c.modes + 1;
    }
}

TEST(TerminalSequences, ClipboardWritesOnlyWhenAllowed)
{
    class ClipboardListener : public RecordingListener {
    public:
        void terminalClipboardWriteRequested(const QString& text, bool selection) override
        {
            clipboard << text;
            selections << selection;
        }
        QStringList clipboard;
        QList<bool> selections;
    };
    TerminalEmulator emulator(10, 2, 10);
    ClipboardListener listener;
    emulator.setListener(&listener);
    const QByteArray write = "\x1b]52;c;" + QByteArray("copied\x1b[31m\ttext").toBase64() + "\x07";

    EXPECT_FALSE(emulator.isClipboardWriteAllowed());
    emulator.feed(write);
    EXPECT_TRUE(listener.clipboard.isEmpty()) << "off by default";

    emulator.setClipboardWriteAllowed(true);
    emulator.feed(write);
    emulator.feed("\x1b]52;c;?\x07\x1b]52;c;not base64!\x07\x1b]52;c\x07");
    emulator.feed("\x1b]52;;" + QByteArray(150000, 'x').toBase64() + "\x1b\\");
    emulator.feed("\x1b]52;ps;" + QByteArray("both").toBase64() + "\x07\x1b]52;s0;" + QByteArray("select").toBase64() + "\x07");
    // The largest text taken, and one byte more (ignored whole, the stream goes on).
    const QByteArray largest(TerminalEmulator::maximumClipboardText, 'y');
    emulator.feed("\x1b]52;c;" + largest.toBase64() + "\x07");
    emulator.feed("\x1b]52;c;" + (largest + 'z').toBase64() + "\x07" "after");
    ASSERT_EQ(listener.clipboard.size(), 5);
    EXPECT_EQ(listener.clipboard[0], QStringLiteral("copied[31m\ttext")) << "control characters removed";
    EXPECT_EQ(listener.clipboard[1].size(), 150000) << "long texts fit";
    EXPECT_EQ(listener.clipboard[2], QStringLiteral("both"));
    EXPECT_EQ(listener.clipboard[3], QStringLiteral("select"));
    EXPECT_EQ(listener.clipboard[4].size(), TerminalEmulator::maximumClipboardText);
    EXPECT_EQ(listener.selections, (QList<bool>{false, false, true, true, false})) << "p and s name the selection";
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("after"));
    EXPECT_TRUE(listener.replies.isEmpty()) << "the clipboard is never read back";

    emulator.feed("\x1b" "c");
    EXPECT_TRUE(emulator.isClipboardWriteAllowed()) << "the user's choice, not the program's";
}

TEST(TerminalSequences, KittyKeyboardFlagsStackPerScreen)
{
    TerminalEmulator emulator(10, 2, 10);
    RecordingListener listener;
    emulator.setListener(&listener);

    // Push, set, add, remove, query; flags beyond the five known are dropped, an unknown mode
    // of CSI = changes nothing.
    emulator.feed("\x1b[?u\x1b[>1u\x1b[?u\x1b[=8;2u\x1b[?u\x1b[=1;3u\x1b[?u\x1b[>63u\x1b[?u\x1b[=3;7u\x1b[?u\x1b[=2u\x1b[?u");
    EXPECT_EQ(listener.replies, QByteArray("\x1b[?0u\x1b[?1u\x1b[?9u\x1b[?8u\x1b[?31u\x1b[?31u\x1b[?2u"));
    emulator.feed("\x1b[<u");
    EXPECT_EQ(emulator.keyboardFlags(), 8) << "popping restores the entry below";

    // Each screen has its own stack.
    emulator.feed("\x1b[?1049h");
    EXPECT_EQ(emulator.keyboardFlags(), 0);
    emulator.feed("\x1b[>26u");
    EXPECT_EQ(emulator.keyboardFlags(), 26);
    emulator.feed("\x1b[?1049l");
    EXPECT_EQ(emulator.keyboardFlags(), 8);
    emulator.feed("\x1b[<5u");
    EXPECT_EQ(emulator.keyboardFlags(), 0) << "popping past the bottom leaves 0";
    for (int i = 0; i < 100; ++i)
        emulator.feed("\x1b[>1u");
    EXPECT_EQ(emulator.keyboardFlags(), 1) << "the stack is bounded";
    emulator.feed("\x1b[<" + QByteArray::number(TerminalEmulator::maximumKeyboardFlagsStack - 1) + "u");
    EXPECT_EQ(emulator.keyboardFlags(), 1) << "a full stack dropped its oldest entries, the bottom 0 first";

    emulator.feed("\x1b[>31u\x1b" "c");
    EXPECT_EQ(emulator.keyboardFlags(), 0) << "RIS resets the flags";
}

// The bytes of key events by the kitty keyboard protocol's flags: 1 disambiguate, 2 event types,
// 4 alternate (shifted) keys, 8 all keys as escape codes, 16 associated text.
TEST(TerminalSequences, KittyKeyboardProtocol)
{
    using namespace TerminalModifier;
    using Type = TerminalKeyEventType;
    constexpr Type press = Type::Press, repeat = Type::Repeat, release = Type::Release;
    struct Case {
        int flags;
        std::optional<TerminalKey> key;
        char32_t character;
        int modifiers;
        Type type;
        QString text;
        QByteArray bytes;
    };
    const QString none;
    const Case cases[] = {
        // Disambiguate: Escape, and keys with Control or Alt, as CSI u; Enter, Tab and
        // Backspace keep their bytes unless modified; no SS3 forms, F3 as CSI 13 ~.
        {1, TerminalKey::Escape, 0, None, press, none, "\x1b[27u"},
        {1, TerminalKey::Enter, 0, None, press, none, "\r"},
        {1, TerminalKey::Enter, 0, Control, press, none, "\x1b[13;5u"},
        {1, TerminalKey::Tab, 0, Shift, press, none, "\x1b[9;2u"},
        {1, TerminalKey::Backspace, 0, Alt, press, none, "\x1b[127;3u"},
        {1, TerminalKey::Up, 0, Control, press, none, "\x1b[1;5A"},
        {1, TerminalKey::F1, 0, None, press, none, "\x1b[P"},
        {1, TerminalKey::F3, 0, Shift, press, none, "\x1b[13;2~"},
        {1, TerminalKey::F13, 0, None, press, none, "\x1b[57376u"},
        {1, TerminalKey::LeftShift, 0, Shift, press, none, ""},
        {1, std::nullopt, 'a', None, press, "a", "a"},
        {1, std::nullopt, 'a', Shift, press, "A", "A"},
        {1, std::nullopt, 'a', Control, press, none, "\x1b[97;5u"},
        {1, std::nullopt, 'A', Control, press, none, "\x1b[97;6u"},
        {1, std::nullopt, 'x', Alt, press, "x", "\x1b[120;3u"},
        {1, std::nullopt, 'x', Super, press, "x", "\x1b[120;9u"},
        {1, std::nullopt, U'ä', None, press, QStringLiteral("ä"), "\xc3\xa4"},
        {1, std::nullopt, 'a', None, repeat, "a", "a"},
        {1, std::nullopt, 'a', None, release, none, ""},
        // Event types: repeats and releases, the press plain; a key typed as text is released
        // as CSI u; Enter, Tab and Backspace are not released without flag 8.
        {2, TerminalKey::Up, 0, None, press, none, "\x1b[A"},
        {2, TerminalKey::Up, 0, None, release, none, "\x1b[1;1:3A"},
        {3, TerminalKey::Up, 0, None, repeat, none, "\x1b[1;1:2A"},
        {3, TerminalKey::Delete, 0, Control, release, none, "\x1b[3;5:3~"},
        {3, TerminalKey::Escape, 0, None, repeat, none, "\x1b[27;1:2u"},
        {3, std::nullopt, 'a', None, repeat, "a", "a"},
        {3, std::nullopt, 'a', None, release, none, "\x1b[97;1:3u"},
        {3, std::nullopt, 'a', Shift, release, none, "\x1b[97;2:3u"},
        {3, std::nullopt, 'c', Control, repeat, none, "\x1b[99;5:2u"},
        {3, TerminalKey::Enter, 0, None, repeat, none, "\r"},
        {3, TerminalKey::Enter, 0, None, release, none, ""},
        {3, TerminalKey::Tab, 0, Control, release, none, ""},
        {3, TerminalKey::Backspace, 0, None, release, none, ""},
        {2, TerminalKey::F13, 0, None, release, none, ""},
        {11, TerminalKey::Enter, 0, None, release, none, "\x1b[13;1:3u"},
        {11, TerminalKey::Backspace, 0, None, repeat, none, "\x1b[127;1:2u"},
        // Alternate keys: the shifted key of a letter, only while Shift is held.
        {5, std::nullopt, 'a', Shift | Alt, press, "A", "\x1b[97:65;4u"},
        {5, std::nullopt, 'a', Alt, press, "a", "\x1b[97;3u"},
        {12, std::nullopt, 'a', Shift, press, "A", "\x1b[97:65;2u"},
        {15, std::nullopt, 'a', Shift, release, none, "\x1b[97:65;2:3u"},
        {12, std::nullopt, U'é', Shift, press, QStringLiteral("É"), "\x1b[233:201;2u"},
        {12, std::nullopt, '1', None, press, "1", "\x1b[49u"},
        // All keys as escape codes, modifier keys included (their own bit set on press,
        // cleared on release).
        {8, TerminalKey::Enter, 0, None, press, none, "\x1b[13u"},
        {8, TerminalKey::Up, 0, None, press, none, "\x1b[A"},
        {8, TerminalKey::F1, 0, None, press, none, "\x1b[P"},
        {8, TerminalKey::F3, 0, None, press, none, "\x1b[13~"},
        {8, TerminalKey::F5, 0, None, press, none, "\x1b[15~"},
        {8, std::nullopt, 'a', None, press, "a", "\x1b[97u"},
        {8, std::nullopt, 'a', Shift, press, "A", "\x1b[97;2u"},
        {8, std::nullopt, ' ', Shift, press, " ", "\x1b[32;2u"},
        {8, TerminalKey::LeftShift, 0, None, press, none, "\x1b[57441;2u"},
        {8, TerminalKey::RightControl, 0, Control, press, none, "\x1b[57448;5u"},
        {8, TerminalKey::LeftAlt, 0, Alt | Shift, release, none, ""},
        {10, TerminalKey::LeftAlt, 0, Alt | Shift, release, none, "\x1b[57443;2:3u"},
        {10, TerminalKey::LeftSuper, 0, None, repeat, none, "\x1b[57444;9:2u"},
        {8, TerminalKey::CapsLock, 0, None, press, none, "\x1b[57358u"},
        {8, TerminalKey::IsoLevel3Shift, 0, None, press, none, "\x1b[57453u"},
        // Associated text, as code points after the modifiers; none on release, no control
        // characters.
        {24, std::nullopt, 'a', None, press, "a", "\x1b[97;;97u"},
        {24, std::nullopt, 'a', Shift, press, "A", "\x1b[97;2;65u"},
        {28, std::nullopt, 'a', Shift, press, "A", "\x1b[97:65;2;65u"},
        {26, std::nullopt, 'a', None, repeat, "a", "\x1b[97;1:2;97u"},
        {26, std::nullopt, 'a', None, release, "a", "\x1b[97;1:3u"},
        {24, std::nullopt, U'ä', None, press, QStringLiteral("ä"), "\x1b[228;;228u"},
        {24, std::nullopt, 'e', None, press, QStringLiteral("e\u0301"), "\x1b[101;;101:769u"},
        {24, std::nullopt, 'c', Control, press, QStringLiteral("\x03"), "\x1b[99;5u"},
        {24, TerminalKey::Enter, 0, None, press, none, "\x1b[13u"},
        {17, std::nullopt, 'a', None, press, "a", "a"},
        {17, std::nullopt, 'x', Alt, press, "x", "\x1b[120;3;120u"},
        // No flags: xterm's bytes; releases and keys it has no bytes for send nothing.
        {0, TerminalKey::Escape, 0, None, press, none, "\x1b"},
        {0, TerminalKey::F1, 0, None, press, none, "\x1bOP"},
        {0, TerminalKey::F13, 0, None, press, none, ""},
        {0, TerminalKey::LeftShift, 0, None, press, none, ""},
        {0, TerminalKey::Up, 0, None, repeat, none, "\x1b[A"},
        {0, TerminalKey::Up, 0, None, release, none, ""},
        {0, std::nullopt, 'a', Control, press, none, "\x01"},
        {0, std::nullopt, 'a', Shift | Alt, press, "A", "\x1b" "A"},
        {0, std::nullopt, 'e', None, press, QStringLiteral("e\u0301"), "e\xcc\x81"},
        {0, std::nullopt, 'x', Super, press, "x", "x"},
    };
    for (const Case& c : cases) {
        TerminalKeyEvent event;
        event.key = c.key;
        event.character = c.character;
        event.modifiers = c.modifiers;
        event.type = c.type;
        event.text = c.text;
        EXPECT_EQ(kittyKeyBytes(c.flags, event), c.bytes)
            << "flags " << c.flags << " key " << (c.key ? static_cast<int>(*c.key) : -1) << " character U+" << std::hex
            << static_cast<int>(c.character) << std::dec << " modifiers " << c.modifiers << " type " << static_cast<int>(c.type);
    }

    // In application cursor mode the arrows keep SS3 only in xterm's encoding.
    TerminalEmulator cursorKeys(10, 2, 10);
    cursorKeys.feed("\x1b[?1h");
    EXPECT_EQ(cursorKeys.keyInput(TerminalKey::Up, None), QByteArray("\x1bOA"));
    cursorKeys.feed("\x1b[>1u");
    EXPECT_EQ(cursorKeys.keyInput(TerminalKey::Up, None), QByteArray("\x1b[A"));
}

// The numeric keypad: in xterm's encoding its keys send what the main keyboard's send; under the
// kitty protocol (flag 1 or 8) they have codes of their own, Enter included, while the digits
// and operators stay text unless modified or every key is an escape code.
TEST(TerminalSequences, KittyKeyboardProtocolKeypad)
{
    using namespace TerminalModifier;
    using Type = TerminalKeyEventType;
    struct Case {
        int flags;
        std::optional<TerminalKey> key;
        char32_t character;
        int modifiers;
        Type type;
        QByteArray bytes;
    };
    const Case cases[] = {
        {0, TerminalKey::Enter, 0, None, Type::Press, "\r"},
        {0, TerminalKey::Home, 0, None, Type::Press, "\x1b[H"},
        {0, TerminalKey::Begin, 0, None, Type::Press, "\x1b[E"},
        {0, std::nullopt, '7', None, Type::Press, "7"},
        {1, TerminalKey::Enter, 0, None, Type::Press, "\x1b[57414u"},
        {1, TerminalKey::Enter, 0, Shift, Type::Press, "\x1b[57414;2u"},
        {1, TerminalKey::Enter, 0, Control, Type::Press, "\x1b[57414;5u"},
        {3, TerminalKey::Enter, 0, None, Type::Release, "\x1b[57414;1:3u"},
        {1, TerminalKey::Home, 0, None, Type::Press, "\x1b[57423u"},
        {1, TerminalKey::Home, 0, Control, Type::Press, "\x1b[57423;5u"},
        {1, TerminalKey::End, 0, None, Type::Press, "\x1b[57424u"},
        {1, TerminalKey::Left, 0, None, Type::Press, "\x1b[57417u"},
        {1, TerminalKey::Right, 0, None, Type::Press, "\x1b[57418u"},
        {1, TerminalKey::Up, 0, None, Type::Press, "\x1b[57419u"},
        {1, TerminalKey::Down, 0, None, Type::Press, "\x1b[57420u"},
        {1, TerminalKey::PageUp, 0, None, Type::Press, "\x1b[57421u"},
        {1, TerminalKey::PageDown, 0, None, Type::Press, "\x1b[57422u"},
        {1, TerminalKey::Insert, 0, None, Type::Press, "\x1b[57425u"},
        {1, TerminalKey::Delete, 0, None, Type::Press, "\x1b[57426u"},
        {1, TerminalKey::Begin, 0, None, Type::Press, "\x1b[E"},
        {1, TerminalKey::Begin, 0, Alt, Type::Press, "\x1b[1;3E"},
        {1, std::nullopt, '1', None, Type::Press, "1"},
        {1, std::nullopt, '+', None, Type::Press, "+"},
        {1, std::nullopt, '1', Control, Type::Press, "\x1b[57400;5u"},
        {1, std::nullopt, '+', Alt, Type::Press, "\x1b[57413;3u"},
        {3, std::nullopt, '0', None, Type::Release, "\x1b[57399;1:3u"},
        {8, std::nullopt, '9', None, Type::Press, "\x1b[57408u"},
        {8, std::nullopt, '.', None, Type::Press, "\x1b[57409u"},
        {8, std::nullopt, '/', None, Type::Press, "\x1b[57410u"},
        {8, std::nullopt, '*', None, Type::Press, "\x1b[57411u"},
        {8, std::nullopt, '-', None, Type::Press, "\x1b[57412u"},
        {8, std::nullopt, '=', None, Type::Press, "\x1b[57415u"},
        {8, std::nullopt, ',', None, Type::Press, "\x1b[57416u"},
        {8, TerminalKey::Enter, 0, None, Type::Press, "\x1b[57414u"},
        {24, std::nullopt, '5', None, Type::Press, "\x1b[57404;;53u"},
        {12, std::nullopt, '5', Shift, Type::Press, "\x1b[57404;2u"},
        {2, std::nullopt, '5', None, Type::Release, "\x1b[53;1:3u"},
    };
    for (const Case& c : cases) {
        TerminalKeyEvent event;
        event.key = c.key;
        event.character = c.character;
        event.modifiers = c.modifiers;
        event.type = c.type;
        event.keypad = true;
        if (c.character && !(c.modifiers & Control))
            event.text = QString::fromUcs4(&c.character, 1);
        EXPECT_EQ(kittyKeyBytes(c.flags, event), c.bytes) << "flags " << c.flags << " key " << (c.key ? static_cast<int>(*c.key) : -1)
                                                      << " character " << static_cast<char>(c.character) << " modifiers " << c.modifiers;
    }
}

TEST(TerminalSequences, ResizingRewrapsTheText)
{
    TerminalEmulator emulator(8, 4, 100);
    emulator.feed("abcdefghij\r\n\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97x\r\nshort\r\n$ cmd");
    // abcdefgh | ij | 中文字x (7 cells... 中文字 fills 6, x the 7th) | short | $ cmd
    ASSERT_EQ(screenRows(emulator), (QStringList{"ij", "中文字x", "short", "$ cmd"}));
    const TerminalLineId promptLine = emulator.lineIdAtScreenRow(3);
    emulator.feed("\x1b[4;3H"); // the cursor on "c" of "cmd"

    emulator.resize(5, 4);
    EXPECT_EQ(screenRows(emulator), (QStringList{"中文", "字x", "short", "$ cmd"}));
    EXPECT_EQ(historyRows(emulator), (QStringList{"abcde", "fghij"}));
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{3, 2}));
    EXPECT_EQ(emulator.lineIdAtScreenRow(3), promptLine) << "a line keeps its id";
    EXPECT_EQ(emulator.activeBuffer().bufferLineOf(promptLine), emulator.activeBuffer().historySize() + 3);
    EXPECT_TRUE(emulator.screenLine(0).isWrapped());
    EXPECT_FALSE(emulator.screenLine(1).isWrapped());

    // A double-width character never splits: it moves to the next line.
    emulator.resize(3, 4);
    EXPECT_TRUE(emulator.bufferText().contains(QStringLiteral("\n中\n文\n字x\n"))) << emulator.bufferText().toStdString();

    emulator.resize(20, 4);
    EXPECT_EQ(screenRows(emulator), (QStringList{"abcdefghij", "中文字x", "short", "$ cmd"}));
    EXPECT_TRUE(historyRows(emulator).isEmpty());
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{3, 2}));
    emulator.feed("X");
    EXPECT_EQ(screenRows(emulator).last(), QStringLiteral("$ Xmd"));

    // The alternate screen is cut, not rewrapped; the primary screen behind it is, and the
    // cursor saved for the return follows its text.
    emulator.feed("\x1b[?1049h\x1b[H0123456789");
    emulator.resize(6, 4);
    EXPECT_EQ(screenRows(emulator).first(), QStringLiteral("012345"));
    emulator.feed("\x1b[?1049l");
    EXPECT_EQ(screenRows(emulator).last(), QStringLiteral("$ Xmd"));
    EXPECT_EQ(emulator.cursorPosition(), (ScreenPoint{3, 3}));

    // History past the limit is dropped.
    TerminalEmulator small(10, 2, 3);
    small.feed("0123456789012345678901234567890123456789\r\nend");
    small.resize(2, 2);
    EXPECT_EQ(historyRows(small).size(), 3);
    EXPECT_EQ(screenRows(small), (QStringList{"en", "d"}));
}

// Sixel images with sixel scrolling (DECSDM reset, the default) in cells of 8x16 pixels: the
// cursor ends on the line below the image, in the column where the image began, and the screen
// scrolls when the image reaches the bottom; only drawn pixels count.
TEST(TerminalSequences, SixelImagesMoveTheCursorBelowThem)
{
    const auto sixel = [](const QByteArray& body) { return "\x1bPq#1;2;100;0;0" + body + "\x1b\\"; };
    const ScreenCase cases[] = {
        {"one row high: text goes on below it", "ab" + sixel("!12~") + "c", {"ab", "  c", "", ""}, {1, 3}},
        {"two rows high", "\x1b[2;1H" + sixel("!6~-!6~-!6~") + "x", {"", "", "", "x"}, {3, 1}},
        {"reaching the bottom: the screen scrolls", "\x1b[4;1Hz" + sixel("!6~-!6~-!6~") + "x", {"", "z", "", " x"}, {3, 2}},
        {"a band's lower pixels not drawn: 13 rows of pixels fit one", "ab" + sixel("!6~-!6~-!6@") + "c", {"ab", "  c", "", ""}, {1, 3}},
        {"declared but never drawn: the cursor stays", "ab\x1bPq\"1;1;99999;99999\x1b\\c", {"abc", "", "", ""}, {0, 3}},
        {"the 39-byte stream: four pixels wide, one row", "\x1bPq\"1;1;99999;99999#1;2;0;100;0#1~~~~\x1b\\c", {"", "c", "", ""}, {1, 1}},
    };
    expectScreens(cases, std::size(cases), 6, 4);
}
