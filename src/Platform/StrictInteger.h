#pragma once

#include <QStringView>

#include <optional>

// Integers in text that comes from outside (shell messages, remote replies).
namespace StrictInteger {

// A decimal integer with an optional leading "+" or "-" and nothing else — no spaces, no
// other characters — within [min, max]; absent otherwise, also when it does not fit.
std::optional<qint64> parse(QStringView text, qint64 min, qint64 max);

} // namespace StrictInteger
