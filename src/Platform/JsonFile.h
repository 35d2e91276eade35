#pragma once

#include <QByteArray>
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

// Reads and decodes the file at `path`.
ReadResult read(const QString& path);

// Serialises a JSON value. Object keys always come out sorted (that is how Qt keeps them);
// doubles are written in their shortest form that reads back to the same value.
QByteArray serialize(const QJsonValue& value, Style style);

// Writes `bytes` to `path` atomically: a temporary file in the same folder is written,
// flushed and renamed over the target, so a reader never sees a partial file. The new file
// gets `permissions` (octal mode). Returns an error description on failure; the previous
// file is then left as it was.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes, int permissions = 0644);

// serialize() followed by writeAtomically().
std::optional<QString> write(const QString& path, const QJsonValue& value, Style style, int permissions = 0644);

} // namespace JsonFile
