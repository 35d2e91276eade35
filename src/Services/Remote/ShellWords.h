#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Shell words: splitting a typed command line, finding the program it runs, and quoting a
// word so that bash, zsh or any POSIX shell reads it back unchanged.
//
// Everything here is a pure function of its arguments and may be called from any thread.
namespace ShellWords {

// Splits a command line into words with quotes and escapes removed. Only space, tab and line
// feed separate words; single quotes keep everything, double quotes let a backslash escape any
// next character, an unquoted backslash escapes the next character, and $'…' reads the escapes
// that quoted() writes. No other shell syntax is recognised ("$", "~", "*", ";", "|" are plain
// characters). An unterminated quote keeps the text collected so far; nothing fails.
QStringList split(const QString& line);

// The position of the word that names the program: leading assignments (NAME=value) and the
// wrappers "command", "exec", "time", "noglob", "nocorrect" and "builtin" are skipped, and
// after "env" also its options and assignments. Absent when only such words remain.
std::optional<qsizetype> indexOfProgram(const QStringList& words);

// The word in a form the shell reads back as exactly this word:
// - unchanged when it is not empty and made only of
//   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_";
// - $'…' with octal escapes when it holds a control character (C0, DEL or C1), so that no
//   control byte is ever typed into a terminal; "'", "\" and "!" are escaped there too;
// - otherwise in single quotes, each single quote written as '\''.
// A NUL character cannot be carried by any shell word; it is written as \000, which the
// shell reads as the end of the word.
QString quoted(const QString& word);

// quoted() for a word given as raw bytes, which need not be UTF-8: bytes that are not part of
// a valid UTF-8 character are written as octal escapes inside $'…'. The result is ASCII
// except for the valid UTF-8 characters of the word.
QByteArray quotedBytes(const QByteArray& word);

} // namespace ShellWords
