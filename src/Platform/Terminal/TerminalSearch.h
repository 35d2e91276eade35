#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

#include <QString>

#include <optional>

class TerminalBuffer;

// Literal text search over a terminal buffer (history and screen). A match lies within one
// line: text that only occurs across a line break is not found, the same rule by which
// bufferText() splits into lines. Matches on one line do not overlap.
namespace TerminalSearch {

enum class Direction { Forward, Backward };

struct Match {
    AbsolutePoint start;
    AbsolutePoint end; // exclusive: the column after the match's last cell
    friend bool operator==(const Match&, const Match&) = default;
};

// The first match that starts after `from` (forward) or the last one that starts before it
// (backward), in buffer order, wrapping around at the end. Without `from` the search starts at
// the top of the buffer (forward) or at its bottom (backward).
std::optional<Match> find(const TerminalBuffer& buffer, const QString& term, Qt::CaseSensitivity sensitivity,
                          Direction direction, std::optional<AbsolutePoint> from = std::nullopt);

} // namespace TerminalSearch
