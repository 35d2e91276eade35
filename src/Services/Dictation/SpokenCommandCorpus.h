#pragma once

#include "Models/CommandDescription.h"
#include "Models/CommandRecipe.h"

#include <QList>
#include <QString>
#include <QStringList>

// Command lines as people dictate them: the words a speaker says for a line, lower-case, in
// the form the recogniser writes and ShellDictationFormatter turns back into the line.
// "ls -la ~/src" is said "ls dash l a tilde slash src"; a short flag is spelled letter by
// letter (the formatter joins spelled letters), a longer one said as a word ("dash type").
//
// Parts of a line that cannot be dictated split it: placeholders ("<folder>"), words with
// digits, and characters the formatter has no spoken name for ("+", ","). Each stretch between
// them that is left is one spoken form.
//
// Pure; safe from any thread.
class SpokenCommandCorpus final {
public:
    SpokenCommandCorpus() = delete;

    // The most lines of the user's history that the corpus takes, most frequent first.
    static constexpr int maximumHistoryLines = 500;
    // How many times one history line is repeated at most, so that frequent lines weigh more
    // without drowning the rest.
    static constexpr int maximumHistoryRepeats = 3;

    // The spoken forms of one command line, in order.
    static QStringList spokenForms(const QString& commandLine);

    // The phrases recognition leans towards, in this order: the formatter's spoken symbol
    // names and dropped words, the built-in dictation vocabulary, each command's name, its
    // options after the name and its examples, each recipe's command line, and the lines of
    // `history` (oldest first, as read from the history file) by how often they were run.
    static QStringList phrases(const QList<CommandDescription>& commands, const QList<CommandRecipe>& recipes,
                               const QStringList& history);
};
