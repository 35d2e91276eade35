#pragma once

#include <QString>
#include <QStringList>

// Turns a dictated sentence, as the recogniser writes it in plain words, into a shell command
// line: spoken symbol names become symbols ("dash" -> "-", "forward slash" -> "/"), words that
// only end a command ("enter", "new line") are dropped, letters spelled one by one become one
// word, "get" before a git subcommand becomes "git", and symbols are glued to their neighbours
// or spaced the way shell syntax wants. Words are lower-cased, except a word right after "$",
// "/" or "~" and after "export" or "unset", which keeps the case it was spoken with (paths,
// variables).
//
// Pure and stateless; safe from any thread.
class ShellDictationFormatter final {
public:
    ShellDictationFormatter() = delete;

    // The command line, or an empty string when nothing is left to type.
    static QString format(const QString& transcript);

    // Every name it reads as a symbol ("dash", "greater than") and every word or phrase it
    // drops ("enter", "new line"), sorted: the words a recogniser must know for it.
    static QStringList spokenNames();
};
