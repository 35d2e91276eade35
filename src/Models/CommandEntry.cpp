#include "Models/CommandEntry.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

QJsonObject CommandEntry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("tokens"), QJsonArray::fromStringList(tokens));
    object.insert(QStringLiteral("rawCommand"), rawCommand);
    object.insert(QStringLiteral("directory"), directory);
    object.insert(QStringLiteral("timestamp"), static_cast<double>(timestamp.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset);
    return object;
}

std::optional<CommandEntry> CommandEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue tokens = object.value(QStringLiteral("tokens"));
    const QJsonValue raw = object.value(QStringLiteral("rawCommand"));
    const QJsonValue directory = object.value(QStringLiteral("directory"));
    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    if (!tokens.isArray() || !raw.isString() || !directory.isString() || !timestamp.isDouble())
        return std::nullopt;
    CommandEntry entry;
    for (const QJsonValue& token : tokens.toArray()) {
        if (!token.isString())
            return std::nullopt;
        entry.tokens.append(token.toString());
    }
    entry.rawCommand = raw.toString();
    entry.directory = directory.toString();
    const double seconds = timestamp.toDouble() + referenceDateOffset;
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return std::nullopt;
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
    return entry;
}
