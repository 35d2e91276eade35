#pragma once

#include "Models/CommandEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class Clock;

// Reads the zsh history file that the application's shells write (plain or extended format)
// into CommandEntry values, and holds the one shell-aware tokenizer of command assistance.
//
// The parser keeps no mutable state: one instance may serve a background parse and
// tokenize() calls from the main thread at the same time.
class CommandHistoryParser {
public:
    // The most entries one parse returns: the newest commands of the history.
    static constexpr int maxEntries = 10000;

    // `clock` supplies the timestamp of lines without one (plain-format lines).
    explicit CommandHistoryParser(const Clock* clock = nullptr);

    // The entries of the history file at `path`, at most maxEntries, oldest first. A missing
    // file gives an empty list without a log line; an unreadable file gives an empty list and
    // one error line. zsh's metafied bytes are decoded; a line that is not valid text is
    // skipped on its own. Synchronous; run it off the main thread.
    std::vector<CommandEntry> parseFile(const QString& path) const;

    // The entries of the whole text of a history file, at most maxEntries, oldest first.
    std::vector<CommandEntry> parseContent(QStringView content) const;

    // Splits a command line into words and shell operators.
    //
    // Blanks and tabs separate words (no other white space does), and so does a line
    // continuation (a backslash before a line break). Single quotes take everything literally
    // up to the next single quote; inside double quotes a backslash escapes the next character
    // (and a backslash before a line break disappears with it). Quote characters never appear
    // in the words they delimit; an opening quote ends the word before it, a closing quote
    // does not. A backslash outside quotes is otherwise an ordinary character. No word is ever
    // empty.
    //
    // Operators are words of their own even without blanks around them: ";", "|", "|&", "&",
    // "&&", "&>", "&>>", and the redirections ">", ">>", ">|", ">&", ">>&", "<", "<<", "<<<",
    // "<<-", "<&", "<>". A redirection takes the descriptor number written right before it and,
    // for ">&" and "<&", the descriptor after it, so "2>&1", "2>" and ">&2" are one word each.
    static QStringList tokenize(QStringView line);

    // A word of tokenize() with the characters of the line it was written with: [start, end)
    // holds its quotes and escapes, so line.mid(start, end - start) is its own spelling.
    struct Token {
        QString text;
        qsizetype start = 0;
        qsizetype end = 0;
    };
    // The words of tokenize(), each with its place in the line. `unclosedWordStart`, when
    // given, receives where the last word begins when the line ends inside a quote that was
    // never closed (that word runs on, blanks included, and has no text yet when only its
    // quote was typed), and -1 otherwise.
    static std::vector<Token> tokenizeWithSpans(QStringView line, qsizetype* unclosedWordStart = nullptr);

    // zsh writes the NUL byte, 0x83 and the bytes it uses as internal tokens (0x84 and up) of
    // a history line as 0x83 followed by the byte xor 0x20 ("metafied"), which breaks up
    // UTF-8 sequences. Returns the line with that undone.
    static QByteArray unmetafy(const QByteArray& line);

private:
    class Collector;

    const Clock* m_clock;
};
