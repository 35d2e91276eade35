#include "Platform/JsonDefaultsStore.h"

#include "Platform/Base64.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserDefaults, "Quillora.UserDefaults")

namespace {

QJsonObject tagged(const char* type, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("value"), value}};
}

} // namespace

JsonDefaultsStore::JsonDefaultsStore(QString path)
    : m_path(std::move(path))
{
}

QJsonValue JsonDefaultsStore::encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return tagged("bool", value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return tagged("integer", value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return tagged("double", value.toDouble());
    case QMetaType::QString: return tagged("string", value.toString());
    case QMetaType::QByteArray: return tagged("data", QString::fromLatin1(Base64::encode(value.toByteArray())));
    case QMetaType::QDateTime: return tagged("date", Iso8601::format(value.toDateTime()));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encode(element));
        return tagged("array", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        return tagged("dictionary", object);
    }
    default: return QJsonValue();
    }
}

QVariant JsonDefaultsStore::decode(const QJsonValue& entry)
{
    const QJsonObject object = entry.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue value = object.value(QStringLiteral("value"));
    if (type == QLatin1String("bool") && value.isBool())
        return value.toBool();
    if (type == QLatin1String("integer") && value.isDouble())
        return QVariant::fromValue<qint64>(value.toInteger());
    if (type == QLatin1String("double") && value.isDouble())
        return value.toDouble();
    if (type == QLatin1String("string") && value.isString())
        return value.toString();
    if (type == QLatin1String("data") && value.isString()) {
        if (auto bytes = Base64::decode(value.toString().toLatin1()))
            return *bytes;
        return {};
    }
    if (type == QLatin1String("date") && value.isString()) {
        if (auto date = Iso8601::parse(value.toString()))
            return *date;
        return {};
    }
    if (type == QLatin1String("array") && value.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : value.toArray()) {
            QVariant decoded = decode(element);
            if (decoded.isValid())
                list.append(decoded);
        }
        return list;
    }
    if (type == QLatin1String("dictionary") && value.isObject()) {
        QVariantMap map;
        const QJsonObject dictionary = value.toObject();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            QVariant decoded = decode(it.value());
            if (decoded.isValid())
                map.insert(it.key(), decoded);
        }
        return map;
    }
    return {};
}

QVariantMap JsonDefaultsStore::load()
{
    const JsonFile::ReadResult result = JsonFile::read(m_path);
    if (result.status == JsonFile::ReadStatus::Missing)
        return {};
    if (result.status != JsonFile::ReadStatus::Ok || !result.document.isObject()) {
        qCWarning(lcUserDefaults, "Failed to read user defaults: %s", qUtf8Printable(result.error));
        return {};
    }
    QVariantMap values;
    const QJsonObject stored = result.document.object().value(QStringLiteral("values")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        QVariant value = decode(it.value());
        if (value.isValid())
            values.insert(it.key(), value);
    }
    return values;
}

void JsonDefaultsStore::save(const QVariantMap& values)
{
    QJsonObject stored;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QJsonValue encoded = encode(it.value());
        if (!encoded.isNull())
            stored.insert(it.key(), encoded);
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), stored}};
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (auto error = JsonFile::write(m_path, root, JsonFile::Style::PrettySorted, 0600))
        qCWarning(lcUserDefaults, "Failed to write user defaults: %s", qUtf8Printable(*error));
}
