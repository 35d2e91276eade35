#include "Services/CommandHistoryParser.h"

#include "support/LogCapture.h"

#include "Platform/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TokenizeCase {
    const char* name;
    QString line;
    QStringList tokens;
};

class TokenizeTest : public ::testing::TestWithParam<TokenizeCase> {};

TEST_P(TokenizeTest, SplitsLikeTheShell)
{
    EXPECT_EQ(CommandHistoryParser::tokenize(GetParam().line), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizeTest,
    ::testing::Values(
        TokenizeCase{"DoubleQuotedMessage", QStringLiteral(R"(git commit -m "add more tests")"), {"git", "commit", "-m", "add more tests"}},
        TokenizeCase{"EmptyQuotesAddNothing", QStringLiteral(R"(echo "")"), {"echo"}},
        TokenizeCase{"ClosingQuoteContinuesWord", QStringLiteral(R"(x "y"z)"), {"x", "yz"}},
        TokenizeCase{"OpeningQuoteSplitsWord", QStringLiteral(R"(a"b c")"), {"a", "b c"}},
        TokenizeCase{"OperatorsWithoutBlanks", QStringLiteral("ls|grep foo>>out.txt"), {"ls", "|", "grep", "foo", ">>", "out.txt"}},
        TokenizeCase{"AndOperators", QStringLiteral("make&&make install &"), {"make", "&&", "make", "install", "&"}},
        TokenizeCase{"HereDocument", QStringLiteral("cat <<EOF"), {"cat", "<<", "EOF"}},
        TokenizeCase{"Redirection", QStringLiteral("2>&1"), {"2", ">", "&", "1"}},
        TokenizeCase{"TwoBarsAreTwoTokens", QStringLiteral("a|| b"), {"a", "|", "|", "b"}},
        TokenizeCase{"Semicolon", QStringLiteral("cd /tmp;ls <in"), {"cd", "/tmp", ";", "ls", "<", "in"}},
        TokenizeCase{"BackslashOutsideQuotesStays", QStringLiteral("a\\ b"), {"a\\", "b"}},
        TokenizeCase{"EscapedQuoteInDoubleQuotes", QStringLiteral(R"(echo "say \"hi\"")"), {"echo", "say \"hi\""}},
        TokenizeCase{"TrailingBackslashInDoubleQuotes", QStringLiteral(R"(echo "a\)"), {"echo", "a\\"}},
        TokenizeCase{"NoEscapeInSingleQuotes", QStringLiteral(R"(echo 'a\'b)"), {"echo", "a\\b"}},
        TokenizeCase{"UnclosedSingleQuote", QStringLiteral("echo 'hello world"), {"echo", "hello world"}},
        TokenizeCase{"OperatorsInsideQuotes", QStringLiteral("echo 'a|b;c' \"d && e\""), {"echo", "a|b;c", "d && e"}},
        TokenizeCase{"TabSeparates", QStringLiteral("ls\t-la"), {"ls", "-la"}},
        TokenizeCase{"NoBreakSpaceDoesNot", QStringLiteral("ls\u00a0-la"), {"ls\u00a0-la"}},
        TokenizeCase{"NewlineDoesNot", QStringLiteral("a\nb"), {"a\nb"}},
        TokenizeCase{"OnlyBlanks", QStringLiteral("   \t "), {}},
        TokenizeCase{"NonAsciiWords", QStringLiteral("grep 'Straße — ✓' 🙂.txt"), {"grep", "Straße — ✓", "🙂.txt"}},
        // A quote with a combining accent is one character, not a quote.
        TokenizeCase{"CombiningMarkAfterQuote", QStringLiteral("a\u0027\u0301b c"), {"a\u0027\u0301b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
