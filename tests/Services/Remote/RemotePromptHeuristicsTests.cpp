#include "Services/Remote/RemotePromptHeuristics.h"

#include <gtest/gtest.h>

TEST(RemotePromptHeuristics, TellsIdlePromptsFromQuestionsAndTypedLines)
{
    struct Case {
        const char* text;
        bool prompt;
        const char* previous = "";
        int cursorShift = 0; // added to the cursor column at the end of the text
    };
    const Case cases[] = {
        {"al@db1:~$ ", true},
        {"[al@db1 src]# ", true},
        {"al@db1:~$ ", false, "", -2}, // cursor on the "$"
        {"al@db1:~$ ls", false},
        {"Password:", false},
        {"Enter passphrase for key '/home/al/.ssh/id':", false},
        {"Are you sure you want to continue connecting (yes/no/[fingerprint])?", false},
        {"sudo password for al>", false},
        {"[sudo] Password for al@db1:~$", false},
        {"\u276F", true},
        {"\u279C", true},
        {"~/src \u276F ", true},
        {"Password \u276F", true}, // these endings pass without further tests
        {"$", true, "al@db1 ~/src"},
        {"$", false, ""},
        {"$", false, "Welcome"},
        {"bash-5.2$ ", true},
        {"BASH$", true},
        {"mysql> ", false},
        {">", true, "al@db1:~"},
        {">", false, "  "},
        {"", false},
        {"  \t ", false},
        {"\u00A0al@db1:~$\u2003", true}, // other Unicode spaces are trimmed
        {"x \u03BB", false},
        {"a:\u03BB", true},
        {"db1 \u00BB", false, "Welcome"},
        {"~ \u2192", true},
        {"al@db1$\u0301", false}, // "$" with a combining mark is another character
        {"%", true, "zsh 5.9"},
    };
    for (const Case& c : cases) {
        TerminalPromptLineSnapshot snapshot;
        snapshot.text = QString::fromUtf8(c.text);
        snapshot.cursorColumn = int(snapshot.text.size()) + c.cursorShift;
        snapshot.previousLine = QString::fromUtf8(c.previous);
        EXPECT_EQ(RemotePromptHeuristics::looksLikeShellPrompt(snapshot), c.prompt) << c.text << " / " << c.previous;
    }
}

TEST(RemotePromptHeuristics, CountsUserPerceivedCharacters)
{
    // "é" written as e + combining accent is one character: a 3-character line "é $" is short
    // and needs a row above that shows prompt detail.
    TerminalPromptLineSnapshot snapshot;
    snapshot.text = QStringLiteral("e\u0301 $");
    snapshot.cursorColumn = 3;
    snapshot.previousLine = QStringLiteral("al@db1");
    EXPECT_TRUE(RemotePromptHeuristics::looksLikeShellPrompt(snapshot));
    snapshot.previousLine.clear();
    EXPECT_FALSE(RemotePromptHeuristics::looksLikeShellPrompt(snapshot));
}
