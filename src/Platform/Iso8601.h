#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO 8601 internet date-times in UTC without fractions: "2026-12-15T04:58:38Z".
namespace Iso8601 {

QString format(const QDateTime& time);

// Accepts "YYYY-MM-DDTHH:MM:SSZ" and an explicit offset such as "+02:00"; fractions of a
// second are accepted and dropped. Absent for anything else.
std::optional<QDateTime> parse(const QString& text);

// format() with every ":" written as "-", for use in file names.
QString fileStamp(const QDateTime& time);

} // namespace Iso8601
