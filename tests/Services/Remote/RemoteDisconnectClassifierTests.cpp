/*
 * Checks the sentence that explains why a remote connection ended, worked out from an exit status
 * and the last output of the terminal. One table drives the test: each row gives a status, a tail
 * of output and the expected sentence, or nullopt when nothing is to be explained. The rows also
 * fix the precedence: later lines beat earlier ones, and within one line the order of the
 * classifier's table decides.
 */
#include "Services/Remote/RemoteDisconnectClassifier.h"

#include <gtest/gtest.h>

namespace {

struct ReasonCase {
    const char* label;
    // Empty when no exit status is known, which differs from 0: a wrapper's report in the tail can
    // still give a reason.
    std::optional<std::int32_t> status;
    QString tail;
    std::optional<QString> expected;
};

TEST(RemoteDisconnectClassifier, explainsHowAConnectionEnded)
{
    // Twelve lines push the refusal to thirteenth from the end, out of reach. The blank-line row
    // uses eleven, so the refusal is the twelfth and still counts.
    const QString earlier = QStringLiteral("line\n").repeated(12);
    const ReasonCase cases[] = {
        {"host not found", 255, "$ ssh nowhere\nssh: Could not resolve hostname nowhere: Name or service not known\n",
         QStringLiteral("Couldn't find the host.")},
        {"both host rows on one line", 255,
         "ssh: Could not resolve hostname x: nodename nor servname provided, or not known",
         QStringLiteral("Couldn't find the host.")},
        {"refused", 255, "ssh: connect to host db1 port 22: Connection refused\r\n",
         QStringLiteral("The server refused the connection.")},
        {"last line wins", 255, "Connection timed out\nsomething\nConnection refused\n",
         QStringLiteral("The server refused the connection.")},
        {"table order within a line", 255, "Broken pipe after it timed out",
         QStringLiteral("The connection was lost.")},
        {"login rejected", 255, "deploy@db1: Permission denied (publickey,password).",
         QStringLiteral("The server rejected the login.")},
        {"without the parenthesis", 255, "Permission denied", QStringLiteral("The connection ended unexpectedly.")},
        {"only the last twelve lines count", 255, "Connection refused\n" + earlier,
         QStringLiteral("The connection ended unexpectedly.")},
        {"blank lines do not count", 255, "Connection refused\n\n\r\n" + QStringLiteral("line\n").repeated(11),
         QStringLiteral("The server refused the connection.")},
        {"any line separator", 255, QStringLiteral("Connection closed by remote host\u2028ok"),
         QStringLiteral("The server closed the connection.")},
        {"capitals", 255, "BROKEN PIPE", QStringLiteral("The connection was lost.")},
        {"empty tail, 255", 255, "", QStringLiteral("The connection ended unexpectedly.")},
        {"normal status ignores the table", 0, "Connection to db1 closed by remote host.", std::nullopt},
        {"empty tail, no status", std::nullopt, "", std::nullopt},
        {"wrapper report without status", std::nullopt, "ERROR: (gcloud) [/usr/bin/ssh] EXITED WITH RETURN CODE [255].",
         QStringLiteral("The connection was lost.")},
        {"wrapper report with status 1", 1, "[/usr/bin/ssh] exited with return code [255].\n$ ",
         QStringLiteral("The connection was lost.")},
    };
    // For the last row the status is 1, but the bracketed report in the tail names 255, so a lost
    // connection is expected.
    for (const ReasonCase& c : cases)
        EXPECT_EQ(RemoteDisconnectClassifier::reason(c.status, c.tail), c.expected) << c.label;
}

} // namespace
