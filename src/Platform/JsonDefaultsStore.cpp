/*
 * Maps settings between QVariant values and type-tagged JSON entries in one file. load() reads the
 * file through JsonFile, splits its entries into decoded values and raw leftovers, and decides
 * whether the file may be written in this run. save() depends on what the last load() left behind:
 * it does nothing when the file was judged unwritable, and otherwise merges the leftovers with the
 * caller's values. encode() and decode() are recursive, so lists and maps carry a tag on each
 * element.
 */
#include "Platform/JsonDefaultsStore.h"

#include "Platform/Base64.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFile.h"
#include "Platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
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
    // The four integer types share one tag and come back from decode() as qint64, so the original
    // width and signedness are not kept.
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
    // A string list takes the same path as a variant list and comes back from decode() as a
    // QVariantList.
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
    // Null marks a type that has no tag; save() tests for it and leaves such a value out.
    default: return QJsonValue();
    }
}

QVariant JsonDefaultsStore::decode(const QJsonValue& entry)
{
    // Anything but an object becomes an empty object here, so its type is empty, no branch matches
    // and the result is invalid.
    const QJsonObject object = entry.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue value = object.value(QStringLiteral("value"));
    // The tag and the JSON kind must agree: a "bool" entry holding the string "yes" falls through
    // to the invalid result.
    if (type == QLatin1String("bool") && value.isBool())
        return value.toBool();
    if (type == QLatin1String("integer") && value.isDouble())
        return QVariant::fromValue<qint64>(value.toInteger());
    // JSON has a single number kind and 13.0 is written as 13, so only the tag tells a double from
    // an integer.
    if (type == QLatin1String("double") && value.isDouble())
        return value.toDouble();
    if (type == QLatin1String("string") && value.isString())
        return value.toString();
    if (type == QLatin1String("data") && value.isString()) {
        // Text that is not Base64 gives an invalid value, which decodeFile() files under the
        // unreadable entries instead of taking it for empty data.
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

std::optional<JsonDefaultsStore::DecodedFile> JsonDefaultsStore::decodeFile(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const auto fail = [&](const QString& text) -> std::optional<DecodedFile> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset));
    if (!document.isObject())
        return fail(QStringLiteral("the file does not hold a JSON object"));
    const QJsonValue stored = document.object().value(QStringLiteral("values"));
    // A missing "values" counts as no settings at all, while one of another kind means that this
    // is not a settings file.
    if (!stored.isUndefined() && !stored.isObject())
        return fail(QStringLiteral("\"values\" is not an object"));
    DecodedFile file;
    const QJsonObject entries = stored.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        QVariant value = decode(it.value());
        // Each entry is judged alone, so one bad value does not cost the others.
        if (value.isValid())
            file.values.insert(it.key(), value);
        else
            file.unreadable.insert(it.key(), it.value());
    }
    return file;
}

QVariantMap JsonDefaultsStore::load()
{
    // Both fields describe the file as last read, so a repeated load must not inherit the outcome
    // of an earlier one.
    m_writable = true;
    m_unreadable = {};
    const JsonFile::ReadResult result = JsonFile::read(m_path);
    QString error = result.error;
    switch (result.status) {
    // The store stays writable here, so the first save() creates the file.
    case JsonFile::ReadStatus::Missing:
        return {};
    case JsonFile::ReadStatus::Unreadable:
        m_writable = false;
        qCCritical(lcUserDefaults, "Failed to read user defaults: %s", qUtf8Printable(error));
        qCWarning(lcUserDefaults, "The settings file is kept as it is; settings changed in this run are not saved");
        return {};
    case JsonFile::ReadStatus::Ok:
        // decodeFile() takes bytes, so the parsed document is turned back into text. Valid JSON of
        // the wrong shape, such as a top-level array, fails here and joins the undecodable case
        // below.
        if (auto file = decodeFile(result.document.toJson(QJsonDocument::Compact), &error)) {
            m_unreadable = file->unreadable;
            for (auto it = m_unreadable.begin(); it != m_unreadable.end(); ++it)
                qCWarning(lcUserDefaults, "The stored value of \"%s\" cannot be read; it stays in the file and the setting "
                          "takes its default", qUtf8Printable(it.key()));
            return file->values;
        }
        break;
    case JsonFile::ReadStatus::Undecodable:
        break;
    }

    qCCritical(lcUserDefaults, "Failed to read user defaults (corrupt?): %s", qUtf8Printable(error));
    QString moveError;
    if (const auto movedTo = JsonFile::moveAside(m_path, QDateTime::currentDateTimeUtc(), &moveError)) {
        qCInfo(lcUserDefaults, "Moved the unreadable settings file aside to %s", Log::privateUtf8(*movedTo).constData());
        return {};
    }
    // The bad file still holds its name, so a later save() would overwrite it; clearing the flag
    // prevents that.
    m_writable = false;
    qCCritical(lcUserDefaults, "Failed to move the unreadable settings file aside: %s", qUtf8Printable(moveError));
    qCWarning(lcUserDefaults, "The settings file is kept as it is; settings changed in this run are not saved");
    return {};
}

void JsonDefaultsStore::save(const QVariantMap& values)
{
    if (!m_writable)
        return;
    // Starting from the raw leftovers lets a newly set value replace the unreadable one under the
    // same key. A readable setting that is absent from `values` disappears from the file.
    QJsonObject stored = m_unreadable;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QJsonValue encoded = encode(it.value());
        if (!encoded.isNull())
            stored.insert(it.key(), encoded);
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), stored}};
    // Through a symbolic link to its target, so the link stays.
    const QFileInfo info(m_path);
    // The write ends in a rename, which would replace the link itself if given the link's path.
    // canonicalFilePath() is empty when the link leads nowhere, and m_path is used then.
    const QString target = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : m_path;
    // The temporary file of the write is created in this folder, so the folder has to exist first.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Mode 0600 keeps the settings readable by their owner only. A failure is logged and not
    // reported to the caller.
    if (auto error = JsonFile::write(target, root, JsonFile::Style::PrettySorted, 0600))
        qCWarning(lcUserDefaults, "Failed to write user defaults: %s", qUtf8Printable(*error));
}
