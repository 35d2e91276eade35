#include "Services/SessionTopicAnalyzer.h"

#include "QtPrinters.h"
#include "Platform/ManualClock.h"

#include <gtest/gtest.h>

namespace {

using Vocabulary = SessionTopicVocabulary::ActivityClass;

struct TopicCase {
    const char* name;
    QStringList commands;
    QString cwd;
    QString headline;
    QStringList tags;
    int commandCount;
};

void PrintTo(const TopicCase& c, std::ostream* out)
{
    *out << c.name;
}

class TopicTest : public ::testing::TestWithParam<TopicCase> {};

TEST_P(TopicTest, NamesTheSession)
{
    ManualClock clock;
    const SessionTopicAnalyzer analyzer(&clock);
    const TopicCase& c = GetParam();
    const SessionTopic topic = analyzer.analyze({c.commands, c.cwd});
    EXPECT_EQ(topic.headline, c.headline);
    EXPECT_EQ(topic.tags, c.tags);
    EXPECT_EQ(topic.commandCount, c.commandCount);
    EXPECT_EQ(topic.lastUpdated, clock.now());
}

QStringList repeated(const QString& command, int times)
{
    QStringList commands;
    for (int i = 0; i < times; ++i)
        commands.append(command);
    return commands;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, TopicTest,
    ::testing::Values(
        TopicCase{"TooFewCommands", {"git commit -m fix", "git push"}, {}, {}, {}, 2},
        TopicCase{"OnlyOneMeaningful", {"ls", "cd ..", "git status"}, {}, {}, {}, 1},
        TopicCase{"SudoNeverCounts", {"sudo make", "sudo apt install x", "  ls  -la "}, {}, {}, {}, 0},
        TopicCase{"Committing",
                  {"git status", "git add .", "git commit -m fix", "git push"},
                  {},
                  QStringLiteral("Committing Fix"),
                  {"commit", "git"},
                  4},
        TopicCase{"ToolSession",
                  {"claude", "claude", "ls", "claude --continue"},
                  QStringLiteral("/home/me/Work"),
                  QStringLiteral("Claude Code"),
                  {"tool", "claude", "work"},
                  3},
        TopicCase{"ToolWithTicket", {"aider", "aider PROJ-42", "aider"}, {}, QStringLiteral("Aider \u00b7 PROJ-42"), {"tool", "aider"}, 3},
        TopicCase{"ToolWithModel", {"llm chat", "llm -m my-model hello", "llm"}, {}, QStringLiteral("LLM \u00b7 my-model"), {"tool", "llm"}, 3},
        TopicCase{"OllamaModel", {"ollama list", "ollama run llama3", "ollama list"}, {}, QStringLiteral("Ollama \u00b7 llama3"), {"tool", "ollama"}, 3},
        TopicCase{"OllamaWithoutSubject", {"ollama list", "ollama ps", "ollama list"}, {}, QStringLiteral("Ollama"), {"tool", "ollama"}, 3},
        TopicCase{"UnknownTool", repeated("mytool-cli", 3), {}, QStringLiteral("Mytool Cli"), {"tool", "mytool-cli"}, 3},
        TopicCase{"TestFile",
                  {"pytest", "pytest -x", "pytest tests/test_parser.py"},
                  {},
                  QStringLiteral("Testing Parser"),
                  {"test", "pytest"},
                  3},
        TopicCase{"EditedFileWithLine",
                  {"vim README", "vim Package.swift", "vim ./Sources/App/main.swift:12"},
                  {},
                  QStringLiteral("Editing Main"),
                  {"edit", "vim"},
                  3},
        TopicCase{"FolderAsNoun", repeated("make", 3), QStringLiteral("/src/my_app/"), QStringLiteral("Building My App"), {"build", "make", "my_app"}, 3},
        TopicCase{"RootFolderIsNoName", repeated("make", 3), QStringLiteral("/"), QStringLiteral("Building"), {"build", "make"}, 3},
        TopicCase{"LaterCommandWinsATie",
                  {"cargo build", "npm test", "cargo build", "npm test"},
                  {},
                  QStringLiteral("Testing"),
                  {"test", "npm"},
                  4},
        TopicCase{"LongCommandWordIsNoTag",
                  {"kubectl get pods", "kubectl describe pod web-7d9", "kubectl-neat-plugin"},
                  {},
                  QStringLiteral("Cluster Ops Web 7d9"),
                  {"k8s"},
                  3},
        TopicCase{"QuotedArgumentsAreOneWordWithoutQuotes",
                  repeated(QStringLiteral("vim -c \"syntax on\" m.cpp"), 3),
                  {},
                  QStringLiteral("Editing Syntax on"),
                  {"edit", "vim"},
                  3},
        TopicCase{"QuotedFileName",
                  {"vim a", "vim b", "vim 'src/my_notes.py'"},
                  {},
                  QStringLiteral("Editing My Notes"),
                  {"edit", "vim"},
                  3},
        TopicCase{"EscapedBlankAndQuotedVerb",
                  {"'git' status", "git add my\\ file.txt", "\"git\" commit -m \"fix\""},
                  {},
                  QStringLiteral("Committing Fix"),
                  {"commit", "git"},
                  3},
        // Any word that is not an option names the subject, a number too, and only the endings
        // of source files are taken off a file name: these are the names the rules give.
        TopicCase{"ANumberIsASubject",
                  {"vim lines.txt", "less lines.txt", "head -n 2000 lines.txt"},
                  {},
                  QStringLiteral("Editing 2000"),
                  {"edit", "head"},
                  3},
        TopicCase{"ATextFileKeepsItsEnding",
                  {"seq 1 2000 > lines.txt", "vim lines.txt", "less lines.txt"},
                  {},
                  QStringLiteral("Editing Lines Txt"),
                  {"edit", "less"},
                  3},
        // Only a line's first command names it, and no separator reaches the name.
        TopicCase{"FirstCommandOfALine",
                  {"cat h/14; echo alive-14", "cat h/15 && ls", "cat 'a;b' | less"},
                  {},
                  QStringLiteral("Editing A;b"),
                  {"edit", "cat"},
                  3},
        TopicCase{"SourceFileNoun",
                  {"vim a", "vim b", "vim src/alpha_bravo_charlie_delta.py"},
                  {},
                  QStringLiteral("Editing Alpha Bravo Charlie Delta"),
                  {"edit", "vim"},
                  3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionTopicAnalyzer, CountsAllMeaningfulCommandsButReadsTheLastTwelve)
{
    QStringList commands = repeated(QStringLiteral("cargo build"), 8);
    commands += repeated(QStringLiteral("git pull"), 12);
    const SessionTopic topic = SessionTopicAnalyzer().analyze({commands, {}});
    EXPECT_EQ(topic.commandCount, 20);
    EXPECT_EQ(topic.headline, QStringLiteral("Syncing"));
    EXPECT_EQ(topic.tags, (QStringList{"sync", "git"}));
}

TEST(SessionTopicAnalyzer, CapsLongHeadlinesAtFiftyCharacters)
{
    const QString ticketTool = QStringLiteral("goose");
    const QStringList commands = {ticketTool, ticketTool, QStringLiteral("goose src/%1.py").arg(QString(60, QLatin1Char('x')))};
    const SessionTopic topic = SessionTopicAnalyzer().analyze({commands, {}});
    EXPECT_EQ(topic.headline.size(), 50);
    EXPECT_TRUE(topic.headline.startsWith(QStringLiteral("Goose \u00b7 xxx")));
    EXPECT_TRUE(topic.headline.endsWith(QChar(0x2026)));
}

TEST(SessionTopicAnalyzer, Humanizes)
{
    struct Case {
        QString text;
        QString humanized;
    };
    for (const Case& c : {Case{"test-utils", "Utils"}, Case{"ls", "ls"}, Case{"ABC-123", "ABC-123"}, Case{"my_app.js", "My App JS"},
                          Case{"one-two-three-four-five", "One Two Three Four"}, Case{"a-supercalifragilisticexpialidocious", "A"},
                          Case{"ärger_über", "Ärger Über"}})
        EXPECT_EQ(SessionTopicAnalyzer::humanize(c.text), c.humanized) << c.text.toStdString();
}

TEST(SessionTopicVocabulary, SpecificActivities)
{
    struct Case {
        QString command;
        std::optional<Vocabulary> activity;
    };
    for (const Case& c : {Case{"git", std::nullopt}, Case{"git branch", Vocabulary::Reviewing}, Case{"git Switch main", Vocabulary::Branching},
                          Case{"npm run build", Vocabulary::Building}, Case{"npm run tsc", Vocabulary::Building},
                          Case{"npm run dev", Vocabulary::Running}, Case{"npm run", Vocabulary::Running}, Case{"npm ci", Vocabulary::Installing},
                          Case{"cargo install ripgrep", Vocabulary::Installing}, Case{"go install x", std::nullopt},
                          Case{"brew install zsh", Vocabulary::Installing}, Case{"make test", std::nullopt}}) {
        const QString verb = c.command.split(QLatin1Char(' ')).front().toLower();
        EXPECT_EQ(SessionTopicVocabulary::specificActivity(verb, c.command), c.activity) << c.command.toStdString();
    }
    // A tool name has no default activity, which is what makes a tool session.
    EXPECT_FALSE(SessionTopicVocabulary::verbDefaultActivity().contains(QStringLiteral("claude")));
    EXPECT_TRUE(SessionTopicVocabulary::noiseVerbs().contains(QStringLiteral("sudo")));
}

TEST(SessionTopicVocabulary, ActivityRawValues)
{
    EXPECT_EQ(SessionTopicVocabulary::rawValue(Vocabulary::ContainerOps), QStringLiteral("containerOps"));
    EXPECT_EQ(SessionTopicVocabulary::activityFromRawValue(QStringLiteral("clusterOps")), Vocabulary::ClusterOps);
    EXPECT_EQ(SessionTopicVocabulary::activityFromRawValue(QStringLiteral("ClusterOps")), std::nullopt);
    EXPECT_EQ(SessionTopicVocabulary::headlineWord(Vocabulary::Generic), QStringLiteral("Working On"));
    EXPECT_EQ(SessionTopicVocabulary::tag(Vocabulary::ClusterOps), QStringLiteral("k8s"));
}

TEST(SessionTopic, JsonRoundTripNeedsAllFourKeys)
{
    const SessionTopic topic{QStringLiteral("Committing Fix"), {"commit", "git"}, 4, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)};
    EXPECT_EQ(SessionTopic::fromJson(topic.toJson()), topic);
    QJsonObject partial = topic.toJson();
    partial.remove(QStringLiteral("tags"));
    EXPECT_EQ(SessionTopic::fromJson(partial), std::nullopt);
}

} // namespace
