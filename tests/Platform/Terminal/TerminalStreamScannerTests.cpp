/*
 * Feeds terminal byte streams to a TerminalStreamScanner and checks two outputs: the bytes it
 * passes on for the emulator and the events it raises. RecordingSink collects both, tagging each
 * event with the count of bytes forwarded so far, so the expected strings also pin the order of
 * events and output. scanWhole gives a fresh scanner the input in one call, while scanPieces feeds
 * one scanner several reads, so its state must survive between them. The tests cover single
 * sequences, cuts at different places, the limit on body length, and sequences that run on without
 * an end.
 */
#include "Platform/Terminal/TerminalStreamScanner.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

namespace {

// Records the forwarded bytes and every event with the number of bytes forwarded before it.
class RecordingSink : public TerminalStreamScanner::Sink {
public:
    // Appending makes the result independent of how many forward calls the scanner uses; only the
    // joined bytes are compared.
    void forward(const char* data, std::size_t size) override { forwarded.append(data, static_cast<qsizetype>(size)); }
    void oscSequence(const QByteArray& body, TerminalStreamScanner::OscTerminator terminator) override
    {
        // Latin-1 maps each byte to one character, so no byte of the body is lost or merged in the
        // event text.
        log(QStringLiteral("osc:%1%2").arg(QString::fromLatin1(body), terminator == TerminalStreamScanner::OscTerminator::Bell ? QStringLiteral("|BEL") : QStringLiteral("|ST")));
    }
    void privateModeChanged(int mode, bool set) override { log(QStringLiteral("mode:%1%2").arg(mode).arg(set ? '+' : '-')); }
    void clearScrollbackRequested() override { log(QStringLiteral("clear")); }
    void cursorSequenceForwarded(char final, const std::vector<int>& parameters) override
    {
        QStringList values;
        for (int value : parameters)
            values << QString::number(value);
        // A sequence without parameters leaves the brackets empty, as in "cursor:s()".
        log(QStringLiteral("cursor:%1(%2)").arg(QLatin1Char(final)).arg(values.join(QLatin1Char(','))));
    }
    void softResetRequested() override { log(QStringLiteral("soft")); }
    void fullResetRequested() override { log(QStringLiteral("full")); }

    // The position is read at the moment of the call, so an event raised before its own sequence
    // is forwarded gets a smaller number than one raised after it.
    void log(const QString& event) { events << QStringLiteral("%1@%2").arg(event).arg(forwarded.size()); }

    QByteArray forwarded;
    QStringList events;
};

RecordingSink scanWhole(const QByteArray& input)
{
    TerminalStreamScanner scanner;
    RecordingSink sink;
    scanner.scan(input.constData(), static_cast<std::size_t>(input.size()), sink);
    return sink;
}

// The cuts are offsets into the input and must ascend without passing its end, since a negative
// difference would turn into a huge size. For 10 bytes, cuts {3, 7} give reads of 3, 4 and 3
// bytes.
RecordingSink scanPieces(const QByteArray& input, const std::vector<qsizetype>& cuts)
{
    TerminalStreamScanner scanner;
    RecordingSink sink;
    qsizetype from = 0;
    std::vector<qsizetype> ends = cuts;
    // The input's end serves as the last cut, so the tail after the final cut is scanned too.
    ends.push_back(input.size());
    for (qsizetype end : ends) {
        scanner.scan(input.constData() + from, static_cast<std::size_t>(end - from), sink);
        from = end;
    }
    return sink;
}

} // namespace

TEST(TerminalStreamScanner, SeparatesSequencesFromTheBytesForTheEmulator)
{
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray forwarded;
        QStringList events;
    };
    // In "a\x1b[3Jb" the event is clear@5: one byte for the a and four for the sequence, which is
    // forwarded first. DECSTR is withheld, so its event stays at 1. Some literals are split, as in
    // "\x18" "after", because a hex escape would otherwise swallow the following a as another
    // digit. The inputs become QByteArrays from C strings, so a zero byte would cut a case short.
    const Case cases[] = {
        {"plain text passes", "hello\r\n\x1b[31mred\x1b[m", "hello\r\n\x1b[31mred\x1b[m", {}},
        {"OSC with BEL", "a\x1b]2;title\x07z", "az", {"osc:2;title|BEL@1"}},
        {"OSC with ST", "a\x1b]7;file:///tmp\x1b\\z", "az", {"osc:7;file:///tmp|ST@1"}},
        {"empty OSC", "\x1b]\x07", "", {"osc:|BEL@0"}},
        {"ESC ] inside a body starts a new OSC", "\x1b]2;one\x1b]2;two\x07", "", {"osc:2;two|BEL@0"}},
        {"CAN aborts a body", "\x1b]2;gone\x18" "after", "after", {}},
        {"SUB aborts a body", "\x1b]2;gone\x1a" "after", "after", {}},
        {"ESC and another byte ends a body unfinished", "\x1b]2;gone\x1b[1mX", "\x1b[1mX", {}},
        {"DECSTR is taken out", "a\x1b[!pb", "ab", {"soft@1"}},
        {"CSI 3 J is reported after it was forwarded", "a\x1b[3Jb", "a\x1b[3Jb", {"clear@5"}},
        {"CSI 2 J is not", "\x1b[2J", "\x1b[2J", {}},
        {"private modes are reported one by one", "\x1b[?1000;1006h\x1b[?47l", "\x1b[?1000;1006h\x1b[?47l",
         {"mode:1000+@13", "mode:1006+@13", "mode:47-@19"}},
        {"a private mode with sub-parameters", "\x1b[?2004:1h", "\x1b[?2004:1h", {"mode:2004+@10"}},
        {"other CSIs with a leader pass unreported", "\x1b[>c\x1b[?6n", "\x1b[>c\x1b[?6n", {}},
        {"RIS is taken out", "a\x1b" "cb", "ab", {"full@1"}},
        {"ESC ESC: the first stands alone", "\x1b\x1b]0;t\x07", "\x1b", {"osc:0;t|BEL@1"}},
        {"C0 inside a CSI stays in place", "\x1b[3\nJ", "\x1b[3\nJ", {"clear@5"}},
        {"CAN inside a CSI aborts it", "\x1b[3\x18J", "\x1b[3\x18J", {}},
        {"DCS passes through", "\x1bP$qm\x1b\\", "\x1bP$qm\x1b\\", {}},
        {"margins and cursor restores are reported", "\x1b[2;5rx\x1b[s\x1b" "8\x1b[u", "\x1b[2;5rx\x1b[s\x1b" "8\x1b[u",
         {"cursor:r(2,5)@6", "cursor:s()@10", "cursor:8()@12", "cursor:u()@15"}},
        {"DECALN is not a restore", "\x1b#8", "\x1b#8", {}},
        {"APC, PM and SOS strings are skipped", "a\x1b_Gi=31,a=q;AAAA\x1b\\b\x1b^pm\x1b\\c\x1bXsos\x07" "d", "abcd", {}},
    };
    for (const Case& c : cases) {
        const RecordingSink sink = scanWhole(c.input);
        EXPECT_EQ(sink.forwarded, c.forwarded) << c.name;
        EXPECT_EQ(sink.events, c.events) << c.name;
    }
}

// However the stream is cut into reads, the emulator sees the same bytes and the sink the same
// events in the same places.
TEST(TerminalStreamScanner, EverySplitOfTheStreamGivesTheSameResult)
{
    const QByteArray input = "ab\x1b]2;title\x07" "cd\x1b]7;file:///tmp/x\x1b\\"
                             "e\x1b[!pf\x1b[3J\x1b[?1049;2004hg\x1b]2;gone\x18h\x1b" "cij\x1b_Ga=q;AA\x1b\\\x1b[1;31mk\x1b]11;?\x1b\\";
    const RecordingSink whole = scanWhole(input);
    // The reference must itself be complete before cuts are compared with it: three OSCs, a soft
    // reset, a clear, two modes and a full reset. The body aborted by \x18 and the APC string add
    // nothing.
    ASSERT_EQ(whole.events.size(), 8);

    // Cuts start at 1 and stay below the size, so no read is empty. ASSERT stops at the first
    // mismatch instead of repeating it for thousands of pairs.
    for (qsizetype a = 1; a < input.size(); ++a) {
        const RecordingSink two = scanPieces(input, {a});
        ASSERT_EQ(two.forwarded, whole.forwarded) << "cut at " << a;
        ASSERT_EQ(two.events, whole.events) << "cut at " << a;
        for (qsizetype b = a + 1; b < input.size(); ++b) {
            const RecordingSink three = scanPieces(input, {a, b});
            ASSERT_EQ(three.forwarded, whole.forwarded) << "cuts at " << a << ", " << b;
            ASSERT_EQ(three.events, whole.events) << "cuts at " << a << ", " << b;
        }
    }

    // Cutting after each byte leaves the scanner no lookahead within a read, so it has to carry
    // its state across every boundary.
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < input.size(); ++i)
        everyByte.push_back(i);
    const RecordingSink bytewise = scanPieces(input, everyByte);
    EXPECT_EQ(bytewise.forwarded, whole.forwarded);
    EXPECT_EQ(bytewise.events, whole.events);
}

TEST(TerminalStreamScanner, BodiesAreLimitedTo8192Bytes)
{
    const QByteArray limit(8192, 'x');
    const QByteArray over(8193, 'y');
    const QByteArray input = "\x1b]" + limit + "\x07" + "\x1b]" + over + "\x1b\\" + "after\x1b]2;next\x07";

    // Read in pieces that cut through the long bodies.
    const RecordingSink sink = scanPieces(input, {100, 8000, 8197, 9000, 16390});
    ASSERT_EQ(sink.events.size(), 2);
    EXPECT_EQ(sink.events[0], QStringLiteral("osc:%1|BEL@0").arg(QString::fromLatin1(limit)));
    EXPECT_EQ(sink.events[1], QStringLiteral("osc:2;next|BEL@5")) << "an over-long body is dropped and scanning goes on";
    EXPECT_EQ(sink.forwarded, QByteArray("after")) << "none of the long bodies reaches the emulator";
}

TEST(TerminalStreamScanner, AnEndlessBodyOrSequenceHoldsBoundedMemory)
{
    TerminalStreamScanner scanner;
    RecordingSink sink;
    const QByteArray chunk(65536, 'a');
    scanner.scan("\x1b]0;", 4, sink);
    // The 64 chunks add 4 MiB to a single body, far past the limit, so the BEL that follows ends
    // it without an event.
    for (int i = 0; i < 64; ++i)
        scanner.scan(chunk.constData(), static_cast<std::size_t>(chunk.size()), sink);
    scanner.scan("\x07ok", 3, sink);
    EXPECT_TRUE(sink.events.isEmpty());
    EXPECT_EQ(sink.forwarded, QByteArray("ok"));

    // A CSI that never ends is held only up to a bound, then let through.
    RecordingSink csi;
    const QByteArray parameters(300, '1');
    scanner.scan("\x1b[", 2, csi);
    scanner.scan(parameters.constData(), static_cast<std::size_t>(parameters.size()), csi);
    // All 302 bytes are expected although no final byte has arrived.
    EXPECT_EQ(csi.forwarded, "\x1b[" + parameters);
    scanner.scan("J\x1b]2;t\x07", 7, csi);
    // The J now counts as plain text and brings the total to 303, and no event is raised for it.
    // The OSC after it is recognised again, which shows that the scanner has left the abandoned
    // CSI.
    EXPECT_EQ(csi.events, QStringList{QStringLiteral("osc:2;t|BEL@303")});
}
