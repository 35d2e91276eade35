/*
 * Turns an exit status and a piece of terminal text into a sentence for the user. The text is cut
 * into its last lines, which are then searched for known phrases: the whole table when the status
 * is 255, and only the wrapper's phrase otherwise.
 */
#include "Services/Remote/RemoteDisconnectClassifier.h"

#include <QStringList>

#include <array>
#include <utility>

namespace RemoteDisconnectClassifier {

namespace {

using Pattern = std::pair<const char*, const char*>;

// Looked for as substrings of lower-cased lines, in this order within one line.
constexpr std::array<Pattern, 14> patterns{{
    {"closed by remote host", "The server closed the connection."},
    {"broken pipe", "The connection was lost."},
    {"client_loop: send disconnect", "The connection was lost."},
    {"connection reset", "The connection was lost."},
    {"timed out", "The connection timed out."},
    {"could not resolve hostname", "Couldn't find the host."},
    {"nodename nor servname", "Couldn't find the host."},
    {"connection refused", "The server refused the connection."},
    {"no route to host", "The network is unreachable."},
    {"network is unreachable", "The network is unreachable."},
    {"host key verification failed", "The host key didn't match."},
    {"permission denied (", "The server rejected the login."},
    {"too many authentication failures", "The server rejected the login."},
    {"exited with return code [255]", "The connection was lost."},
}};

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The last `consideredLines` non-empty lines, lower-cased, oldest first.
QStringList lastLines(const QString& tail)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop runs one step past the last character so that a final line without a break is still
    // taken. Empty stretches are dropped: "a\r\n\nb" gives "a" and "b".
    for (qsizetype i = 0; i <= tail.size(); ++i) {
        if (i == tail.size() || isLineBreak(tail.at(i))) {
            if (i > start)
                lines << tail.mid(start, i - start);
            start = i + 1;
        }
    }
    if (lines.size() > consideredLines)
        lines = lines.mid(lines.size() - consideredLines);
    for (QString& line : lines)
        line = line.toLower();
    return lines;
}

} // namespace

std::optional<QString> reason(std::optional<std::int32_t> exitStatus, const QString& outputTail)
{
    const QStringList lines = lastLines(outputTail);
    // An absent status compares unequal to 255 and so takes the path further down.
    if (exitStatus == 255) {
        // The newest line is searched first, so a later line wins over an earlier one whatever the
        // order of the table: "connection refused" followed by "broken pipe" is explained as a
        // lost connection.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            for (const Pattern& pattern : patterns) {
                if (lines.at(i).contains(QLatin1String(pattern.first)))
                    return QString::fromUtf8(pattern.second);
            }
        }
        return QStringLiteral("The connection ended unexpectedly.");
    }
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("exited with return code [255]")))
            return QStringLiteral("The connection was lost.");
    }
    return std::nullopt;
}

} // namespace RemoteDisconnectClassifier
