#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// UUIDs as the stored files write them: 36 characters, hyphenated, upper-case hexadecimal.
namespace UuidText {

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString format(const QUuid& uuid);

// Accepts the 36-character hyphenated form in either case; absent for anything else
// (braces, missing hyphens, the nil UUID written wrongly, stray characters).
std::optional<QUuid> parse(const QString& text);

} // namespace UuidText
