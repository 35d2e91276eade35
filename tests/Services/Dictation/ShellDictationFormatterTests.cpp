#include "Services/Dictation/ShellDictationFormatter.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* spoken;
    const char* typed;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.spoken << '"'; }

class ShellDictationFormatterTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ShellDictationFormatterTest, FormatsTheSpokenLine)
{
    EXPECT_EQ(ShellDictationFormatter::format(QString::fromUtf8(GetParam().spoken)).toStdString(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellDictationFormatterTest,
    ::testing::Values(
        // Nothing left to type.
        FormatCase{"", ""}, FormatCase{"   \n\t ", ""}, FormatCase{"enter", ""}, FormatCase{"Return.", ""},
        FormatCase{"new line", ""},
        // Terminators.
        FormatCase{".", "."}, FormatCase{"ls.", "ls"}, FormatCase{"cd ..", "cd .."}, FormatCase{"ls..", "ls.."},
        FormatCase{"ls, enter", "ls"}, FormatCase{"ls new line", "ls"}, FormatCase{"What?", "what"},
        // Spelled letters.
        FormatCase{"l s dash l a", "ls -la"}, FormatCase{"L S dash L A", "ls -la"},
        FormatCase{"git checkout dash b x", "git checkout -bx"}, FormatCase{"git commit dash m", "git commit -m"},
        FormatCase{"echo 1 2", "echo 1 2"},
        // The git repair.
        FormatCase{"get status", "git status"}, FormatCase{"Get Status", "git status"}, FormatCase{"get lost", "get lost"},
        FormatCase{"please get status", "please get status"}, FormatCase{"get", "get"},
        // Case of path and variable words.
        FormatCase{"cd tilde slash Documents", "cd ~/Documents"}, FormatCase{"echo dollar HOME", "echo $HOME"},
        FormatCase{"export PATH", "export PATH"}, FormatCase{"list Documents", "list documents"},
        FormatCase{"cd forward slash Users slash Me", "cd /Users/Me"},
        // Quotes and brackets.
        FormatCase{"git commit dash m double quote fix typo double quote", "git commit -m \"fix typo\""},
        FormatCase{"echo single quote hi single quote", "echo 'hi'"},
        FormatCase{"open paren a b close paren", "(ab)"}, FormatCase{"me at sign example", "me@example"},
        // Spacing of symbols.
        FormatCase{"cat file dot txt pipe grep error", "cat file.txt | grep error"},
        FormatCase{"ls greater than out dot txt", "ls > out.txt"}, FormatCase{"ls double greater than log", "ls >> log"},
        FormatCase{"make and and make install", "make && make install"}, FormatCase{"cd dot dot", "cd .."},
        FormatCase{"cat a | grep b", "cat a | grep b"}, FormatCase{"x equals 1", "x=1"},
        FormatCase{"ls star dot txt", "ls *.txt"}, FormatCase{"ls ; pwd", "ls ; pwd"},
        FormatCase{"ls dash dash all", "ls --all"}, FormatCase{"back slash n", "\\n"},
        FormatCase{"sleep 5 ampersand", "sleep 5 &"}, FormatCase{"echo hi.", "echo hi"},
        FormatCase{"cd slash", "cd /"},
        // A path begins after the command's name, or with a dot that no name follows.
        FormatCase{"cd dot dot slash src", "cd ../src"}, FormatCase{"git add dot", "git add ."},
        FormatCase{"ls dot", "ls ."}, FormatCase{"dot slash configure", "./configure"},
        FormatCase{"ls usr slash bin", "ls usr/bin"}, FormatCase{"cat slash etc slash hosts pipe less slash x", "cat /etc/hosts | less /x"},
        FormatCase{"python3 dot 11", "python3.11"}, FormatCase{"cp a dot txt b dot txt", "cp a.txt b.txt"}));

} // namespace

#include "Services/Dictation/DictationVocabulary.h"

namespace {

TEST(DictationVocabularyTest, HintsAreTheFirstHundredBuiltInWordsThenExtras)
{
    const QStringList hints = DictationVocabulary::hints();
    ASSERT_EQ(hints.size(), 100);
    EXPECT_EQ(hints.front(), QStringLiteral("git"));
    EXPECT_EQ(hints.back(), QStringLiteral("compose"));
    EXPECT_FALSE(hints.contains(QStringLiteral("apply")));
    EXPECT_EQ(hints, DictationVocabulary::shellVocabulary().mid(0, 100));
    EXPECT_EQ(DictationVocabulary::hints({QStringLiteral("x")}).size(), 100);
}

} // namespace
