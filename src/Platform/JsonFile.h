#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading and atomically writing the application's JSON state files.
namespace JsonFile {

enum class ReadStatus {
    Ok,
    Missing,      // no file at the path
    Unreadable,   // the file exists but could not be opened or read
    Undecodable,  // the file was read but is not a JSON object or array
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QJsonDocument document;  // set when status is Ok
    QString error;           // a description for the log when status is Unreadable or Undecodable
};

enum class Style {
    Compact,          // no whitespace
    PrettySorted,     // two-space indentation, "key" : value, keys in lexicographic order
};

// Reads and decodes the file at `path`. It also removes the temporary files that an
// interrupted atomic write of this file left next to it (see writeAtomically), once they are
// more than a minute old, so that a write in progress in another process is left alone.
ReadResult read(const QString& path);

// Removes the leftover temporary files of `path` whose last change is older than `before`.
// Returns how many were removed.
int removeLeftoverTemporaries(const QString& path, const QDateTime& before);

// Moves an unusable file aside, next to itself, as "<name>.corrupt-<stamp>" where the stamp is
// `now` in UTC with ":" written as "-" (2026-12-15T04-58-38Z); when that name is taken, "-1",
// "-2", ... are appended to it. Never replaces an existing file. Returns the new path, or
// absent with `error` set when the move failed.
std::optional<QString> moveAside(const QString& path, const QDateTime& now, QString* error = nullptr);

// Serialises a JSON value. Object keys always come out sorted (that is how Qt keeps them);
// doubles are written in their shortest form that reads back to the same value.
QByteArray serialize(const QJsonValue& value, Style style);

// Writes `bytes` to `path` atomically: a temporary file ".<name>.XXXXXX" in the same folder
// (mode 0600 from its creation) is written, flushed and renamed over the target, so a reader
// never sees a partial file. The new file gets `permissions` (octal mode; state files are
// private to the user). Returns an error description on failure; the previous file is then
// left as it was.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes, int permissions = 0600);

// serialize() followed by writeAtomically().
std::optional<QString> write(const QString& path, const QJsonValue& value, Style style, int permissions = 0600);

} // namespace JsonFile
