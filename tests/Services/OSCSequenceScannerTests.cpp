#include "Services/OSCSequenceScanner.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

struct Found {
    QString body;
    qsizetype end; // index just past the terminator, counted over the whole stream
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* os)
{
    *os << "{\"" << found.body.toStdString() << "\", " << found.end << "}";
}

// Scans `batches` in order with one scanner; ends are made absolute over the joined stream.
QList<Found> scanAll(OSCSequenceScanner& scanner, const QList<QByteArray>& batches)
{
    QList<Found> found;
    qsizetype offset = 0;
    for (const QByteArray& batch : batches) {
        scanner.scan(batch, [&](const QString& body, qsizetype end) { found.append({body, offset + end}); });
        offset += batch.size();
    }
    return found;
}

QList<Found> scanAll(const QList<QByteArray>& batches)
{
    OSCSequenceScanner scanner;
    return scanAll(scanner, batches);
}

// Every way of cutting `stream` into two batches, and into single bytes, finds the same
// sequences at the same places as scanning it whole.
void expectSameForEverySplit(const QByteArray& stream, const QList<Found>& expected)
{
    EXPECT_EQ(scanAll({stream}), expected);
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
        EXPECT_EQ(scanAll({stream.left(cut), stream.mid(cut)}), expected) << "cut at " << cut;
    QList<QByteArray> bytes;
    for (const char c : stream)
        bytes.append(QByteArray(1, c));
    EXPECT_EQ(scanAll(bytes), expected) << "byte by byte";
}

TEST(OSCSequenceScanner, findsSequencesWhereverTheStreamIsSplit)
{
    const QByteArray stream = "ab\x1b[1mc\x1b]1337;QuilloraPrompt=n:0\x07xy\x1b]7;file:///tmp\x1b\\z\x1b" "c!";
    expectSameForEverySplit(stream, {{"1337;QuilloraPrompt=n:0", 33}, {"7;file:///tmp", 52}});
}

TEST(OSCSequenceScanner, bodyRules)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QList<Found> expected;
    };
    const QList<Case> cases = {
        {"bell and string terminator alike", "\x1b]a\x07\x1b]b\x1b\\", {{"a", 4}, {"b", 9}}},
        {"empty body", "\x1b]\x07", {{"", 3}}},
        {"ESC and another byte ends the body unfinished", "\x1b]ab\x1b[0mcd\x07", {}},
        {"ESC ] inside a body starts a new sequence", "\x1b]stale\x1b]fresh\x07", {{"fresh", 15}}},
        {"CAN aborts", "\x1b]ab\x18" "cd\x07", {}},
        {"SUB aborts", "\x1b]ab\x1a" "cd\x07\x1b]ok\x07", {{"ok", 13}}},
        {"ESC without ] is no introducer", "\x1b" "a]x\x07", {}},
        {"ESC ESC ] opens", "\x1b\x1b]x\x07", {{"x", 5}}},
        {"a bracket in the text is no introducer", "a]b]\x1b]ok\x07]", {{"ok", 9}}},
        {"nor one after the ESC that ended a body", "\x1b]x\x1b[]y\x07", {}},
        {"a body may hold brackets", "\x1b]]]\x07", {{"]]", 5}}},
        {"invalid UTF-8 is replaced", "\x1b]a\xff\x07", {{QStringLiteral("a\uFFFD"), 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameForEverySplit(c.stream, c.expected);
    }
}

TEST(OSCSequenceScanner, escapeAtTheEndOfABatchOpensOnlyWithABracketNext)
{
    OSCSequenceScanner scanner;
    EXPECT_TRUE(scanAll(scanner, {"text\x1b"}).isEmpty());
    EXPECT_TRUE(scanner.pendingEscape());
    EXPECT_EQ(scanAll(scanner, {"]body\x07"}), (QList<Found>{{"body", 6}}));

    OSCSequenceScanner other;
    EXPECT_TRUE(scanAll(other, {"text\x1b", "[0mbody\x07"}).isEmpty());
    EXPECT_FALSE(other.isCollecting());
}

TEST(OSCSequenceScanner, stringTerminatorSplitAfterItsEscapeReportsTheIndexInTheNextBatch)
{
    OSCSequenceScanner scanner;
    QList<qsizetype> ends;
    scanner.scan(QByteArray("\x1b]body\x1b"), [&](const QString&, qsizetype end) { ends.append(end); });
    EXPECT_TRUE(scanner.lastByteWasEscape());
    scanner.scan(QByteArray("\\rest"), [&](const QString& body, qsizetype end) {
        EXPECT_EQ(body, "body");
        ends.append(end);
    });
    EXPECT_EQ(ends, QList<qsizetype>{1});
}

TEST(OSCSequenceScanner, bodiesAboveTheLimitAreDroppedAndScanningGoesOn)
{
    const QByteArray limit(OSCSequenceScanner::maximumBodySize, 'x');
    const QByteArray longer = limit + 'x';
    const QByteArray stream = "\x1b]" + limit + "\x07" + "\x1b]" + longer + "\x1b\\" + "\x1b]next\x07";

    const QList<Found> found = scanAll({stream});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].body.size(), OSCSequenceScanner::maximumBodySize);
    EXPECT_EQ(found[1], (Found{"next", stream.size()}));

    // The same when the over-long body arrives in small pieces.
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < stream.size(); i += 1000)
        pieces.append(stream.mid(i, 1000));
    EXPECT_EQ(scanAll(pieces), found);
}

TEST(OSCSequenceScanner, handlerSeesEachSequenceBeforeTheScanMovesOn)
{
    // The view feeds the bytes up to each sequence's end before dispatching it; the ends
    // must arrive in stream order and within the batch.
    OSCSequenceScanner scanner;
    const QByteArray batch = "\x1b]1\x07" "abc" "\x1b]2\x07" "def";
    QList<qsizetype> ends;
    scanner.scan(batch, [&](const QString&, qsizetype end) {
        ASSERT_LE(end, batch.size());
        ends.append(end);
    });
    EXPECT_EQ(ends, (QList<qsizetype>{4, 11}));
}

} // namespace
