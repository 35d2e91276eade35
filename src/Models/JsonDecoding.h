#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Strict decoding of the JSON knowledge files that ship with the application.
//
// A file either decodes completely or not at all: a missing required key, a value of the
// wrong type or text that is not JSON fails the whole file with one sentence that says where.
// Keys that a format does not list are ignored; an optional key that is absent or null reads
// as absent.
namespace JsonDecoding {

// Carries the first failure of a decode. Every helper is a no-op once it has failed.
class Decoder {
public:
    bool failed() const { return m_error.has_value(); }
    const QString& error() const { return *m_error; }
    void fail(const QString& message);

    // The top-level object of `bytes` (UTF-8 JSON text).
    QJsonObject topObject(const QByteArray& bytes);

    QString string(const QJsonObject& object, const QString& key, const QString& where);
    qint64 integer(const QJsonObject& object, const QString& key, const QString& where);
    QJsonArray array(const QJsonObject& object, const QString& key, const QString& where);
    QJsonObject object(const QJsonValue& value, const QString& where);
    QStringList strings(const QJsonObject& object, const QString& key, const QString& where);
    QStringList strings(const QJsonValue& value, const QString& where);

    std::optional<QString> optionalString(const QJsonObject& object, const QString& key, const QString& where);
    // Absent when the key is missing or null; otherwise it must be an array.
    std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key, const QString& where);

private:
    std::optional<QString> m_error;
};

// "commands[3]" and the like, for the messages.
QString element(const QString& where, qsizetype index);

} // namespace JsonDecoding
