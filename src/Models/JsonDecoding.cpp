/*
 * Reads typed values out of parsed JSON and turns the first problem into one sentence for the
 * user. A decode starts with topObject, which yields the root object; the readers then pick values
 * from it and from the objects nested inside. They share one error slot: once it is filled, each
 * reader returns an empty value at once, so a caller can read many fields in a row and test
 * failed() at the end. Until that test, an empty result proves nothing about the file.
 */
#include "Models/JsonDecoding.h"

#include "Platform/Utf8.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace JsonDecoding {

namespace {

// Names a key for a message: key "name" with where "commands[3]" gives "name" in commands[3], with
// the key in quotes. An empty where stands for the top level and leaves only the quoted key. Both
// values go into one arg call, so a "%2" inside a key is not taken for a placeholder.
QString place(const QString& key, const QString& where)
{
    return where.isEmpty() ? QStringLiteral("\"%1\"").arg(key) : QStringLiteral("\"%1\" in %2").arg(key, where);
}

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    // Undefined is what a lookup of an absent key gives, so a caller that hands such a value
    // straight to object() gets "is nothing" in the message.
    return QStringLiteral("nothing");
}

} // namespace

QString element(const QString& where, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(where).arg(index);
}

void Decoder::fail(const QString& message)
{
    // The first message wins, because later failures would often be mere consequences of it and
    // would hide where the trouble began.
    if (!m_error)
        m_error = message;
}

QJsonObject Decoder::topObject(const QByteArray& bytes)
{
    if (failed())
        return {};
    // Checked before parsing so that badly encoded text gets its own message instead of a parser
    // error.
    if (!Utf8::isValid(bytes)) {
        fail(QStringLiteral("The file is not valid UTF-8 text."));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("The file is not valid JSON (%1 at offset %2).").arg(parseError.errorString()).arg(parseError.offset));
        return {};
    }
    // An array is also a valid JSON document, so successful parsing alone does not prove that
    // there is an object to return.
    if (!document.isObject()) {
        fail(QStringLiteral("The top level of the file is not a JSON object."));
        return {};
    }
    return document.object();
}

QString Decoder::string(const QJsonObject& object, const QString& key, const QString& where)
{
    if (failed())
        return {};
    const QJsonValue value = object.value(key);
    // Absence is tested before the type so that a missing key is reported as missing. An explicit
    // null is present and falls through to the type test, which reports "holds null".
    if (value.isUndefined()) {
        fail(QStringLiteral("The key %1 is missing.").arg(place(key, where)));
        return {};
    }
    if (!value.isString()) {
        fail(QStringLiteral("The key %1 holds %2 where a string was expected.").arg(place(key, where), typeName(value)));
        return {};
    }
    return value.toString();
}

qint64 Decoder::integer(const QJsonObject& object, const QString& key, const QString& where)
{
    if (failed())
        return 0;
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        fail(QStringLiteral("The key %1 is missing.").arg(place(key, where)));
        return 0;
    }
    const double number = value.toDouble();
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) >= 9223372036854775808.0) {
        fail(QStringLiteral("The key %1 holds %2 where an integer was expected.").arg(place(key, where), value.isDouble() ? QStringLiteral("a number that is not an integer") : typeName(value)));
        return 0;
    }
    return qint64(number);
}

QJsonArray Decoder::array(const QJsonObject& object, const QString& key, const QString& where)
{
    if (failed())
        return {};
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) {
        fail(QStringLiteral("The key %1 is missing.").arg(place(key, where)));
        return {};
    }
    if (!value.isArray()) {
        fail(QStringLiteral("The key %1 holds %2 where an array was expected.").arg(place(key, where), typeName(value)));
        return {};
    }
    return value.toArray();
}

QJsonObject Decoder::object(const QJsonValue& value, const QString& where)
{
    if (failed())
        return {};
    if (!value.isObject()) {
        fail(QStringLiteral("%1 is %2 where an object was expected.").arg(where, typeName(value)));
        return {};
    }
    return value.toObject();
}

QStringList Decoder::strings(const QJsonObject& object, const QString& key, const QString& where)
{
    // If array() fails it returns an empty array, but the overload called next sees the failure
    // and stops, so the message about the key is kept. The label passed on lets an element be
    // named as well: key "args" in commands[3] reports its second item as "args" of
    // commands[3][1].
    const QJsonArray items = array(object, key, where);
    return strings(QJsonValue(items), where.isEmpty() ? QStringLiteral("\"%1\"").arg(key) : QStringLiteral("\"%1\" of %2").arg(key, where));
}

QStringList Decoder::strings(const QJsonValue& value, const QString& where)
{
    if (failed())
        return {};
    if (!value.isArray()) {
        fail(QStringLiteral("%1 is %2 where an array was expected.").arg(where, typeName(value)));
        return {};
    }
    const QJsonArray items = value.toArray();
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isString()) {
            fail(QStringLiteral("%1 is %2 where a string was expected.").arg(element(where, i), typeName(items[i])));
            // Strings collected so far are dropped, so a caller does not receive half a list.
            return {};
        }
        result.append(items[i].toString());
    }
    return result;
}

std::optional<QString> Decoder::optionalString(const QJsonObject& object, const QString& key, const QString& where)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = object.value(key);
    // Absent and null return without recording a failure. A wrong type also returns nullopt but
    // does record one, so only failed() tells the two apart.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        fail(QStringLiteral("The key %1 holds %2 where a string was expected.").arg(place(key, where), typeName(value)));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QJsonArray> Decoder::optionalArray(const QJsonObject& object, const QString& key, const QString& where)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        fail(QStringLiteral("The key %1 holds %2 where an array was expected.").arg(place(key, where), typeName(value)));
        return std::nullopt;
    }
    return value.toArray();
}

} // namespace JsonDecoding
