/*
 * Feeds batches of raw terminal input to a ledger and checks which command line it believes is
 * being typed. Printable bytes extend a draft and erasing keys shorten it, while keys whose effect
 * cannot be followed mark it unreliable. A carriage return or line feed submits the draft and
 * starts a new one. Byte counts and sequence numbers are kept alongside, and times are passed in,
 * so no test depends on the clock.
 */
#include "Services/Remote/TerminalInputLedger.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

TerminalInputLedger recorded(const QList<QByteArray>& batches)
{
    TerminalInputLedger ledger;
    for (qsizetype i = 0; i < batches.size(); ++i)
        ledger.record(batches[i], t0.addSecs(i));
    return ledger;
}

TEST(TerminalInputLedger, followsTypingErasingAndSubmitting)
{
    struct Case {
        const char* name;
        QList<QByteArray> batches;
        QByteArray draft;
        bool reliable;
        qint64 pending;
        std::optional<QString> submitted;
    };
    // The pending count is in bytes since the last submission or Ctrl-C, erasing keys included:
    // "lsx", delete, "a", backspace gives 6 although the draft is "ls". Once unreliable, the draft
    // stands still, so the "c" after the cursor key is counted but not appended. Submitting makes
    // the next draft reliable again.
    const QList<Case> cases = {
        {"plain typing", {"ls", " -l"}, "ls -l", true, 5, std::nullopt},
        {"backspace and delete", {"lsx\x7f", "a\x08"}, "ls", true, 6, std::nullopt},
        {"erase past the start", {"a\x7f\x7f"}, "", true, 3, std::nullopt},
        {"multi-byte character erased whole", {"\xc3\xa9\x7f"}, "", true, 3, std::nullopt},
        {"four-byte character erased whole", {"x\xf0\x9f\x98\x80\x7f"}, "x", true, 6, std::nullopt},
        {"Ctrl-U empties the draft", {"abc\x15", "d"}, "d", true, 5, std::nullopt},
        {"Ctrl-C starts afresh", {"abc", "\x03", "de"}, "de", true, 2, std::nullopt},
        {"cursor key makes it unreliable", {"ab\x1b[Dc"}, "ab", false, 6, std::nullopt},
        {"Tab makes it unreliable", {"gi\t"}, "gi", false, 3, std::nullopt},
        {"Ctrl-D on an empty line changes nothing", {"\x04"}, "", true, 0, std::nullopt},
        {"Ctrl-D inside a line is an edit", {"ab\x04"}, "ab", false, 3, std::nullopt},
        {"submit with CR", {"make\r"}, "", true, 0, "make"},
        {"submit with LF", {"make\n"}, "", true, 0, "make"},
        {"last of several pasted lines", {"one\ntwo\nthr"}, "thr", true, 3, "two"},
        {"unreliable line submits nothing known", {"ab\x1b[A\r"}, "", true, 0, std::nullopt},
        {"a later batch clears the submitted line", {"ls\r", "x"}, "x", true, 1, std::nullopt},
        {"an empty batch clears the submitted line", {"ls\r", ""}, "", true, 0, std::nullopt},
        {"invalid UTF-8 is replaced", {"a\xff\r"}, "", true, 0, QStringLiteral("a\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalInputLedger ledger = recorded(c.batches);
        EXPECT_EQ(ledger.draft, c.draft);
        EXPECT_EQ(ledger.draftIsReliable, c.reliable);
        EXPECT_EQ(ledger.pendingByteCount, c.pending);
        EXPECT_EQ(ledger.lastSubmittedLine, c.submitted);
    }
}

TEST(TerminalInputLedger, countsBatchesAndMarksTheSubmittingOne)
{
    TerminalInputLedger ledger;
    ledger.record("ls", t0);
    ledger.record("\r", t0.addSecs(1));
    EXPECT_EQ(ledger.sequence, 2);
    EXPECT_EQ(ledger.lastSubmissionSequence, ledger.sequence);
    EXPECT_EQ(ledger.lastInputAt, t0.addSecs(1));

    // Cursor key and return arrive in one batch: the submission counts, but its text is unknown.
    ledger.record("\x1b[A\r", t0.addSecs(2));
    EXPECT_EQ(ledger.lastSubmissionSequence, 3);
    EXPECT_FALSE(ledger.lastSubmittedLine.has_value());
    EXPECT_TRUE(ledger.draftIsReliable);

    ledger.record("x", t0.addSecs(3));
    EXPECT_NE(ledger.lastSubmissionSequence, ledger.sequence);

    // An empty batch is not a batch.
    const TerminalInputLedger before = ledger;
    // Neither the sequence nor the time moves. The batch with "x" had already cleared the
    // submitted line, so the clearing that the table shows for an empty batch makes no difference
    // here.
    ledger.record({}, t0.addSecs(9));
    EXPECT_EQ(ledger, before);
}

} // namespace
