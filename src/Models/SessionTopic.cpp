/*
 * Writes a topic to a JSON object and reads it back, checking types and ranges before building the
 * result. Times move between Qt's 1970-based milliseconds and seconds counted from 2001, so both
 * directions must use the same offset.
 */
#include "Models/SessionTopic.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

QJsonObject SessionTopic::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("headline"), headline);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    object.insert(QStringLiteral("commandCount"), commandCount);
    // Milliseconds become fractional seconds: 978307201500 ms gives 978307201.5, stored as 1.5.
    // Times before 2001 come out negative.
    object.insert(QStringLiteral("lastUpdated"), static_cast<double>(lastUpdated.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset);
    return object;
}

std::optional<SessionTopic> SessionTopic::fromJson(const QJsonObject& object)
{
    const QJsonValue headline = object.value(QStringLiteral("headline"));
    const QJsonValue tags = object.value(QStringLiteral("tags"));
    const QJsonValue count = object.value(QStringLiteral("commandCount"));
    const QJsonValue updated = object.value(QStringLiteral("lastUpdated"));
    if (!headline.isString() || !tags.isArray() || !count.isDouble() || !updated.isDouble())
        return std::nullopt;
    const double countValue = count.toDouble();
    // JSON numbers are doubles, so 3.5 is refused here, and the bound keeps the later cast to int
    // defined. Negative whole numbers pass.
    if (countValue != std::floor(countValue) || std::fabs(countValue) > 2147483647.0)
        return std::nullopt;
    const double seconds = updated.toDouble() + referenceDateOffset;
    // With at most 1e12 seconds, the product with 1000 below stays near 1e15, well inside qint64.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return std::nullopt;
    SessionTopic topic;
    topic.headline = headline.toString();
    for (const QJsonValue& tag : tags.toArray()) {
        // One tag that is not a string rejects the whole topic, not just that tag.
        if (!tag.isString())
            return std::nullopt;
        topic.tags.append(tag.toString());
    }
    topic.commandCount = static_cast<int>(countValue);
    topic.lastUpdated = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
    return topic;
}
