#include "Services/Dictation/DictationVocabulary.h"
#include "Services/Dictation/ShellDictationFormatter.h"
#include "Services/Dictation/SpokenCommandCorpus.h"

#include <gtest/gtest.h>

namespace {

struct SpokenCase {
    const char* line;
    QStringList spoken;
    const char* formatted; // what the formatter makes of the first spoken form; null: not checked
};

void PrintTo(const SpokenCase& c, std::ostream* os) { *os << c.line; }

class SpokenFormsTest : public ::testing::TestWithParam<SpokenCase> {};

// A line is said the way the formatter reads it back, and what cannot be said splits it.
TEST_P(SpokenFormsTest, SaysTheLineAsTheFormatterReadsIt)
{
    const QStringList spoken = SpokenCommandCorpus::spokenForms(QString::fromUtf8(GetParam().line));
    EXPECT_EQ(spoken, GetParam().spoken);
    if (GetParam().formatted && !spoken.isEmpty()) {
        EXPECT_EQ(ShellDictationFormatter::format(spoken.first()), QString::fromUtf8(GetParam().formatted));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpokenFormsTest,
    ::testing::Values(
        SpokenCase{"ls -la ~/src", {QStringLiteral("ls dash l a tilde slash src")}, "ls -la ~/src"},
        SpokenCase{"ls -lhS", {QStringLiteral("ls dash l h s")}, "ls -lhs"},
        SpokenCase{"git log --oneline", {QStringLiteral("git log dash dash oneline")}, "git log --oneline"},
        SpokenCase{"find . -type f -name x", {QStringLiteral("find dot dash type f dash name x")}, nullptr},
        SpokenCase{"cat a.txt | grep Error > out.txt",
                   {QStringLiteral("cat a dot txt pipe grep error greater than out dot txt")},
                   "cat a.txt | grep error > out.txt"},
        SpokenCase{"make && make install", {QStringLiteral("make and and make install")}, "make && make install"},
        SpokenCase{"echo \"hi there\"", {QStringLiteral("echo quote hi there quote")}, "echo \"hi there\""},
        SpokenCase{"docker run -it ubuntu", {QStringLiteral("docker run dash i t ubuntu")}, "docker run -it ubuntu"},
        // Placeholders, numbers and characters without a spoken name split the line.
        SpokenCase{"du -sh <folder> | sort -h",
                   {QStringLiteral("du dash s h"), QStringLiteral("pipe sort dash h")},
                   "du -sh"},
        SpokenCase{"head -n 20 file", {QStringLiteral("head dash n"), QStringLiteral("file")}, nullptr},
        SpokenCase{"scp <user>@<host>:<path> .",
                   {QStringLiteral("scp"), QStringLiteral("at sign"), QStringLiteral("colon"), QStringLiteral("dot")},
                   nullptr},
        SpokenCase{"chmod +x run.sh", {QStringLiteral("chmod"), QStringLiteral("run dot sh")}, nullptr},
        SpokenCase{"   ", {}, nullptr}));

TEST(SpokenCommandCorpusTest, PhrasesHoldTheKnowledgeAndTheUsersOwnLines)
{
    CommandDescription ls;
    ls.name = QStringLiteral("ls");
    ls.options = QList<CommandOption>{{QStringLiteral("-l"), QStringLiteral("long")}};
    ls.examples = QStringList{QStringLiteral("ls -la")};
    CommandRecipe recipe;
    recipe.command = QStringLiteral("du -sh <folder>");
    QStringList history;
    for (int i = 0; i < 5; ++i)
        history.append(QStringLiteral("git push"));
    history.append({QStringLiteral("make deploy"), QStringLiteral("  make   deploy ")});

    const QStringList phrases = SpokenCommandCorpus::phrases({ls}, {recipe}, history);
    // The symbol names and built-in words come first, so the recogniser knows them all.
    for (const QString& name : ShellDictationFormatter::spokenNames())
        EXPECT_TRUE(phrases.contains(name)) << name.toStdString();
    EXPECT_TRUE(ShellDictationFormatter::spokenNames().contains(QStringLiteral("greater than")));
    EXPECT_TRUE(phrases.contains(DictationVocabulary::shellVocabulary().first()));
    for (const char* expected : {"ls", "ls dash l", "ls dash l a", "du dash s h"})
        EXPECT_TRUE(phrases.contains(QString::fromLatin1(expected))) << expected;
    // A line run often weighs more, up to a limit; the same line however spaced is one line.
    EXPECT_EQ(phrases.count(QStringLiteral("git push")), SpokenCommandCorpus::maximumHistoryRepeats);
    EXPECT_EQ(phrases.count(QStringLiteral("make deploy")), 2);
    EXPECT_LT(phrases.indexOf(QStringLiteral("git push")), phrases.indexOf(QStringLiteral("make deploy")));
}

TEST(SpokenCommandCorpusTest, TakesTheMostFrequentHistoryLinesOnly)
{
    QStringList history;
    for (int i = 0; i < SpokenCommandCorpus::maximumHistoryLines + 50; ++i)
        history.append(QStringLiteral("echo line%1").arg(i)); // said "echo line", then a break
    history.append(QStringLiteral("cargo build"));
    history.append(QStringLiteral("cargo build"));
    const QStringList phrases = SpokenCommandCorpus::phrases({}, {}, history);
    EXPECT_EQ(phrases.count(QStringLiteral("cargo build")), 2);
    // The built-in vocabulary says "echo" once more.
    EXPECT_EQ(phrases.count(QStringLiteral("echo")), SpokenCommandCorpus::maximumHistoryLines - 1 + 1);
}

} // namespace
