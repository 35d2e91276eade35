#include "Services/CommandHistoryParser.h"

#include "QtPrinters.h"
#include "support/LogCapture.h"

#include "Platform/ManualClock.h"
#include "Platform/Utf8.h"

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

void PrintTo(const TokenizeCase& c, std::ostream* out)
{
    *out << c.name;
}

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
        // A redirection is one word with the descriptors written against it.
        TokenizeCase{"Redirection", QStringLiteral("make 2>&1 | tee log"), {"make", "2>&1", "|", "tee", "log"}},
        TokenizeCase{"RedirectionToFile", QStringLiteral("cmd 2>/dev/null 1>>out"), {"cmd", "2>", "/dev/null", "1>>", "out"}},
        TokenizeCase{"BothStreams", QStringLiteral("a &>log; b &>>log"), {"a", "&>", "log", ";", "b", "&>>", "log"}},
        TokenizeCase{"PipeBothStreams", QStringLiteral("make |& less"), {"make", "|&", "less"}},
        TokenizeCase{"DuplicateAndClose", QStringLiteral("echo x>&2 3<&- <<<word"), {"echo", "x", ">&2", "3<&-", "<<<", "word"}},
        TokenizeCase{"DigitsInsideAWordAreNoDescriptor", QStringLiteral("a2>b"), {"a2", ">", "b"}},
        TokenizeCase{"QuotedDigitsAreNoDescriptor", QStringLiteral("\"1\">x"), {"1", ">", "x"}},
        // A backslash before a line break continues the line.
        TokenizeCase{"LineContinuation", QStringLiteral("docker run \\\n  -it x"), {"docker", "run", "-it", "x"}},
        TokenizeCase{"LineContinuationInDoubleQuotes", QStringLiteral("echo \"a\\\nb\""), {"echo", "ab"}},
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


// What one history line gives: nothing, or a command with its timestamp (absent means the
// time of the parse).
struct LineCase {
    const char* name;
    QString line;
    std::optional<QString> command;
    std::optional<qint64> seconds;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class HistoryLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(HistoryLineTest, GivesTheCommandAndItsTime)
{
    ManualClock clock;
    const CommandHistoryParser parser(&clock);
    const auto entries = parser.parseContent(GetParam().line);
    if (!GetParam().command) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    const CommandEntry& entry = entries.front();
    EXPECT_EQ(entry.rawCommand, *GetParam().command);
    EXPECT_EQ(entry.tokens, CommandHistoryParser::tokenize(*GetParam().command));
    EXPECT_TRUE(entry.directory.isEmpty());
    const QDateTime expected = GetParam().seconds ? QDateTime::fromSecsSinceEpoch(*GetParam().seconds, Qt::UTC) : clock.now();
    EXPECT_EQ(entry.timestamp, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HistoryLineTest,
    ::testing::Values(
        LineCase{"Extended", QStringLiteral(": 1700000000:0;git status"), QStringLiteral("git status"), 1700000000},
        LineCase{"ExtendedEmptyCommand", QStringLiteral(": 1700000000:0;"), std::nullopt, std::nullopt},
        LineCase{"ExtendedWithoutSemicolon", QStringLiteral(": 1700000000:0"), QStringLiteral(": 1700000000:0"), 1700000000},
        LineCase{"ExtendedWithoutColon", QStringLiteral(": 1700000000"), QStringLiteral(": 1700000000"), std::nullopt},
        LineCase{"TimeNotANumber", QStringLiteral(": abc:0;ls"), QStringLiteral(": abc:0;ls"), std::nullopt},
        LineCase{"TimeWithLeadingBlank", QStringLiteral(":  17:0;ls"), QStringLiteral(":  17:0;ls"), std::nullopt},
        LineCase{"CommandKeepsLaterSemicolons", QStringLiteral(": 1700000000:3;make; make install"), QStringLiteral("make; make install"), 1700000000},
        LineCase{"Plain", QStringLiteral("ls -la  "), QStringLiteral("ls -la"), std::nullopt},
        LineCase{"Comment", QStringLiteral("# a note"), std::nullopt, std::nullopt},
        LineCase{"ExtendedComment", QStringLiteral(": 1700000000:0;#note"), std::nullopt, std::nullopt},
        LineCase{"Blanks", QStringLiteral("    "), std::nullopt, std::nullopt},
        // A command typed with a leading blank was meant to stay out of the history.
        LineCase{"LeadingBlank", QStringLiteral("  ls -la  "), std::nullopt, std::nullopt},
        LineCase{"ExtendedLeadingBlank", QStringLiteral(": 1700000000:0; export TOKEN=secret"), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// zsh writes a command of several lines with a backslash ending every line but the last.
TEST(CommandHistoryParser, JoinsTheLinesOfOneCommand)
{
    const CommandHistoryParser parser;
    const auto entries = parser.parseContent(QStringLiteral(": 1700000000:0;docker run \\\\\n  --rm -it ubuntu\n"
                                                            ": 1700000060:0;for f in *; do\\\necho $f\\\ndone\n"
                                                            ": 1700000120:0;ls\n"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].rawCommand, QStringLiteral("docker run \\\n  --rm -it ubuntu"));
    EXPECT_EQ(entries[0].tokens, (QStringList{"docker", "run", "--rm", "-it", "ubuntu"}));
    EXPECT_EQ(entries[0].timestamp, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(entries[1].rawCommand, QStringLiteral("for f in *; do\necho $f\ndone"));
    EXPECT_EQ(entries[2].rawCommand, QStringLiteral("ls"));
}

TEST(CommandHistoryParser, SplitsAtEveryLineBreakAndKeepsTheOrder)
{
    const CommandHistoryParser parser;
    const auto entries = parser.parseContent(QStringLiteral("one\r\ntwo\u2028three\u0085four\x0b" "five\n"));
    QStringList commands;
    for (const CommandEntry& entry : entries)
        commands.append(entry.rawCommand);
    EXPECT_EQ(commands, (QStringList{"one", "two", "three", "four", "five"}));
}

TEST(CommandHistoryParser, KeepsTheNewestTenThousandOldestFirst)
{
    QString content;
    for (int i = 0; i < 12000; ++i)
        content += QStringLiteral(": %1:0;cmd %2\n").arg(1700000000 + i).arg(i);
    const CommandHistoryParser parser;
    const auto entries = parser.parseContent(content);
    ASSERT_EQ(entries.size(), 10000u);
    EXPECT_EQ(entries.front().rawCommand, QStringLiteral("cmd 2000"));
    EXPECT_EQ(entries.back().rawCommand, QStringLiteral("cmd 11999"));
    EXPECT_EQ(entries.back().timestamp.toSecsSinceEpoch(), 1700011999);
}

class HistoryFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("zsh_history"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QStringList commandsOf(const std::vector<CommandEntry>& entries)
    {
        QStringList commands;
        for (const CommandEntry& entry : entries)
            commands.append(entry.rawCommand);
        return commands;
    }

    QTemporaryDir m_dir;
    CommandHistoryParser m_parser;
};

TEST_F(HistoryFileTest, MissingFileGivesNothingAndNoLog)
{
    LogCapture log;
    EXPECT_TRUE(m_parser.parseFile(m_dir.filePath(QStringLiteral("absent"))).empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HistoryFileTest, UnreadableFileGivesNothingAndOneErrorLine)
{
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    LogCapture log;
    EXPECT_TRUE(m_parser.parseFile(folder).empty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to read history file: ")));
}

TEST_F(HistoryFileTest, ReadsMetafiedTextAndSkipsOnlyInvalidLines)
{
    // zsh's metafied form of "echo Straße — ✓": the bytes 0x83 to 0xa2 of the UTF-8 text are
    // written as 0x83 followed by the byte xor 0x20.
    const QByteArray metafied = ": 1700000000:0;echo Stra\xc3\x83\xbf" "e \xe2\x80\x83\xb4 \xe2\x83\xbc\x83\xb3\n";
    // A line in plain UTF-8 whose continuation byte happens to be 0x83 ("ă").
    const QByteArray plain = "echo \xc4\x83\n";
    const QByteArray broken = "echo \xff\xfe\n";
    LogCapture log;
    const auto entries = m_parser.parseFile(write("ls\n" + metafied + broken + plain));
    EXPECT_EQ(commandsOf(entries), (QStringList{"ls", QStringLiteral("echo Straße — ✓"), QStringLiteral("echo ă")}));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(CommandHistoryParser, UnmetafyUndoesZshEncoding)
{
    EXPECT_EQ(CommandHistoryParser::unmetafy(QByteArray("a\x83\xa3z\x83\x20", 6)), QByteArray("a\x83z\x00", 4));
}

// A history written by a real zsh, with text that zsh stores metafied.
TEST_F(HistoryFileTest, ReadsEveryCommandOfARealZshHistory)
{
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty())
        GTEST_SKIP() << "zsh is not installed";
    const QString path = m_dir.filePath(QStringLiteral("zsh_history"));
    const QStringList commands = {
        QStringLiteral("echo 'Straße'"),
        QStringLiteral("git commit -m \"— done ✓\""),
        QStringLiteral("touch 🙂.txt"),
        QStringLiteral("grep -r 'naïve café' ."),
        QStringLiteral("ls"),
        // Commands of several lines.
        QStringLiteral("docker run \\\n  --rm -it ubuntu"),
        QStringLiteral("for f in *; do\necho \"$f\"\ndone"),
    };
    QString script = QStringLiteral("HISTFILE='%1'; HISTSIZE=100; SAVEHIST=100; setopt extended_history\n").arg(path);
    for (const QString& command : commands)
        script += QStringLiteral("print -s -r -- %1\n").arg(QStringLiteral("'") + QString(command).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + QStringLiteral("'"));
    script += QStringLiteral("fc -W\nexit\n");

    QProcess shell;
    shell.start(zsh, {QStringLiteral("-f"), QStringLiteral("-i")});
    ASSERT_TRUE(shell.waitForStarted(10000));
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.contains('\x83')) << "zsh wrote no metafied bytes";
    ASSERT_FALSE(Utf8::isValid(bytes));

    const auto entries = m_parser.parseFile(path);
    const QStringList read = commandsOf(entries);
    for (const QString& command : commands)
        EXPECT_TRUE(read.contains(command)) << qPrintable(command);
    for (const CommandEntry& entry : entries)
        EXPECT_GT(entry.timestamp.toSecsSinceEpoch(), 1600000000);
}

} // namespace
