#include "Models/AppUpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

std::optional<QUrl> url(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QUrl parsed(value.toString(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

// A JSON number that is a whole signed 64-bit integer. JSON numbers arrive as doubles, so a
// value beyond 2^53 cannot be told apart from its neighbours; such sizes are refused too.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

std::optional<AppUpdateManifest> AppUpdateManifest::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    AppUpdateManifest manifest;
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue sha = object.value(QStringLiteral("sha256"));
    if (!version.isString() || !sha.isString())
        return std::nullopt;
    manifest.version = version.toString();
    manifest.sha256 = sha.toString();

    const std::optional<QUrl> download = url(object.value(QStringLiteral("downloadURL")));
    if (!download)
        return std::nullopt;
    manifest.downloadURL = *download;

    const QJsonValue notes = object.value(QStringLiteral("releaseNotesURL"));
    if (!notes.isUndefined() && !notes.isNull()) {
        manifest.releaseNotesURL = url(notes);
        if (!manifest.releaseNotesURL)
            return std::nullopt;
    }

    const std::optional<qint64> size = integer(object.value(QStringLiteral("fileSize")));
    if (!size)
        return std::nullopt;
    manifest.fileSize = *size;

    for (const auto& [key, field] : {std::pair{"signature", &manifest.signature}, std::pair{"releaseSignature", &manifest.releaseSignature}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    return manifest;
}
