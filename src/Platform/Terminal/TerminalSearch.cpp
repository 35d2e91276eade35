#include "Platform/Terminal/TerminalSearch.h"

#include "Platform/Terminal/TerminalBuffer.h"

#include <vector>

namespace TerminalSearch {
namespace {

// The matches of one line, left to right, in buffer columns.
std::vector<std::pair<int, int>> lineMatches(const TerminalLine& line, const QString& term, Qt::CaseSensitivity sensitivity)
{
    std::vector<std::pair<int, int>> matches;
    std::vector<int> columnOf;
    const QString text = line.text(0, line.columns(), TerminalLine::Trailing::Keep, &columnOf);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype found = text.indexOf(term, at, sensitivity);
        if (found < 0)
            break;
        const qsizetype lastUnit = found + term.size() - 1;
        const int firstColumn = columnOf[static_cast<std::size_t>(found)];
        const int lastColumn = columnOf[static_cast<std::size_t>(lastUnit)];
        const int width = line.cell(lastColumn).has(TerminalAttribute::Wide) ? 2 : 1;
        matches.emplace_back(firstColumn, lastColumn + width);
        at = found + term.size();
    }
    return matches;
}

} // namespace

std::optional<Match> find(const TerminalBuffer& buffer, const QString& term, Qt::CaseSensitivity sensitivity,
                          Direction direction, std::optional<AbsolutePoint> from)
{
    const int lines = buffer.lineCount();
    if (term.isEmpty() || lines == 0)
        return std::nullopt;
    const qint64 dropped = buffer.droppedLineCount();
    const bool forward = direction == Direction::Forward;

    // The line the search starts on and the column a match must lie after (or before).
    int startLine = forward ? 0 : lines - 1;
    std::optional<int> pivot;
    if (from) {
        const qint64 line = from->line - dropped;
        if (line < 0) {
            startLine = forward ? 0 : lines - 1;
        } else if (line >= lines) {
            startLine = forward ? 0 : lines - 1;
        } else {
            startLine = static_cast<int>(line);
            pivot = from->column;
        }
    }

    const auto matchAt = [&](int line, std::pair<int, int> columns) {
        return Match{{dropped + line, columns.first}, {dropped + line, columns.second}};
    };

    // Visits every line once, starting at startLine, then the start line again for the
    // matches on the other side of the pivot (the wrap-around).
    for (int step = 0; step <= lines; ++step) {
        const int line = forward ? (startLine + step) % lines : ((startLine - step) % lines + lines) % lines;
        const std::vector<std::pair<int, int>> matches = lineMatches(buffer.bufferLine(line), term, sensitivity);
        if (matches.empty())
            continue;
        const bool first = step == 0 && pivot;
        const bool wrapped = step == lines && pivot;
        if (forward) {
            for (const auto& match : matches)
                if ((!first || match.first > *pivot) && (!wrapped || match.first <= *pivot))
                    return matchAt(line, match);
        } else {
            for (auto it = matches.rbegin(); it != matches.rend(); ++it)
                if ((!first || it->first < *pivot) && (!wrapped || it->first >= *pivot))
                    return matchAt(line, *it);
        }
        if (step == lines)
            break;
    }
    return std::nullopt;
}

} // namespace TerminalSearch
