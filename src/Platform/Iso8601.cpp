/*
 * Converts between QDateTime and UTC text with whole seconds; parse() checks the shape with a
 * pattern and leaves the ranges to Qt's date and time types.
 */
#include "Platform/Iso8601.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace Iso8601 {

QString format(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> parse(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern only counts digits, so "2026-02-30" or hour 24 gets this far and is rejected
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(7);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        // "+02:00" gives 7200 seconds, so 12:00:00+02:00 is returned as 10:00:00 UTC; the sign
        // covers hours and minutes alike.
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        offsetSeconds = sign * (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

QString fileStamp(const QDateTime& time)
{
    return format(time).replace(QLatin1Char(':'), QLatin1Char('-'));
}

} // namespace Iso8601
