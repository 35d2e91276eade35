#include "Platform/Terminal/TerminalSelection.h"

#include "Platform/Terminal/TerminalBuffer.h"
#include "Platform/Terminal/TerminalEmulator.h"

#include <QChar>

#include <algorithm>

namespace {

bool isWordCell(const TerminalLine& line, int column)
{
    if (column < 0 || column >= line.columns())
        return false;
    const std::u32string characters = line.characters(column);
    if (characters.empty())
        return line.cell(column).isWideTail();
    return TerminalSelection::isWordCharacter(characters.front());
}

// The first line of the logical line that `line` belongs to: soft wraps join lines into one.
int logicalLineStart(const TerminalBuffer& buffer, int line)
{
    while (line > 0 && buffer.bufferLine(line - 1).isWrapped())
        --line;
    return line;
}

int logicalLineEnd(const TerminalBuffer& buffer, int line)
{
    while (line + 1 < buffer.lineCount() && buffer.bufferLine(line).isWrapped())
        ++line;
    return line;
}

// Moves `point` to the first cell of the word it is in, across soft wraps.
void extendWordBackward(const TerminalBuffer& buffer, BufferPoint& point)
{
    for (;;) {
        const TerminalLine& line = buffer.bufferLine(point.line);
        while (point.column > 0 && isWordCell(line, point.column - 1))
            --point.column;
        if (point.column > 0 || point.line == 0)
            return;
        const TerminalLine& previous = buffer.bufferLine(point.line - 1);
        if (!previous.isWrapped() || !isWordCell(previous, previous.columns() - 1))
            return;
        --point.line;
        point.column = previous.columns() - 1;
    }
}

// Moves `point` to the last cell of the word it is in, across soft wraps.
void extendWordForward(const TerminalBuffer& buffer, BufferPoint& point)
{
    for (;;) {
        const TerminalLine& line = buffer.bufferLine(point.line);
        while (point.column + 1 < line.columns() && isWordCell(line, point.column + 1))
            ++point.column;
        if (point.column + 1 < line.columns() || !line.isWrapped() || point.line + 1 >= buffer.lineCount())
            return;
        if (!isWordCell(buffer.bufferLine(point.line + 1), 0))
            return;
        ++point.line;
        point.column = 0;
    }
}

} // namespace

bool TerminalSelection::isWordCharacter(char32_t c)
{
    if (QChar::isLetterOrNumber(c))
        return true;
    switch (c) {
    case '_': case '-': case '.': case '/': case '~': case ':': case '@': case '%': case '+':
    case '#': case '?': case '=': case '&': case ',':
        return true;
    default:
        return false;
    }
}

TerminalSelection::Endpoint TerminalSelection::endpoint(const TerminalBuffer& buffer, AbsolutePoint point)
{
    const qint64 dropped = buffer.droppedLineCount();
    const qint64 last = dropped + buffer.lineCount() - 1;
    if (point.line > last)
        point = {last, buffer.bufferLine(buffer.lineCount() - 1).columns()};
    else if (point.line < dropped)
        point = {dropped, 0};
    const int line = static_cast<int>(point.line - dropped);
    return Endpoint{buffer.bufferLine(line).id(), std::max(point.column, 0), point.line};
}

TerminalSelection::Located TerminalSelection::locate(const TerminalBuffer& buffer, const Endpoint& end, int* bufferLine)
{
    const qint64 dropped = buffer.droppedLineCount();
    const qint64 hinted = end.absolute - dropped;
    if (hinted >= 0 && hinted < buffer.lineCount() && buffer.bufferLine(static_cast<int>(hinted)).id() == end.line) {
        *bufferLine = static_cast<int>(hinted);
        return Located::Found;
    }
    // Only lines on the screen move; a line that left it without being seen there since is
    // looked for in the whole buffer (rare: a scroll inside a region, then into the history).
    std::optional<int> found;
    if (const std::optional<int> row = buffer.screenRowOf(end.line))
        found = buffer.historySize() + *row;
    else if (end.absolute >= dropped)
        found = buffer.bufferLineOf(end.line);
    if (found) {
        *bufferLine = *found;
        end.absolute = dropped + *found;
        return Located::Found;
    }
    return end.absolute < dropped ? Located::FellOffTheTop : Located::Discarded;
}

void TerminalSelection::start(const TerminalBuffer& buffer, AbsolutePoint anchor, Unit unit)
{
    m_anchor = endpoint(buffer, anchor);
    m_head = m_anchor;
    m_unit = unit;
    m_exact = false;
    m_active = buffer.lineCount() > 0;
    watchScreen(buffer);
}

void TerminalSelection::extend(const TerminalBuffer& buffer, AbsolutePoint head)
{
    if (!m_active)
        return;
    m_head = endpoint(buffer, head);
    watchScreen(buffer);
}

void TerminalSelection::select(const TerminalBuffer& buffer, AbsolutePoint start, AbsolutePoint end)
{
    m_anchor = endpoint(buffer, start);
    m_head = endpoint(buffer, end);
    m_unit = Unit::Character;
    m_exact = true;
    m_active = buffer.lineCount() > 0;
    watchScreen(buffer);
}

void TerminalSelection::clear()
{
    m_active = false;
    m_watched.clear();
}

std::optional<TerminalSelection::Range> TerminalSelection::range(const TerminalBuffer& buffer) const
{
    if (!m_active || buffer.lineCount() == 0)
        return std::nullopt;
    int anchorLine = 0;
    int headLine = 0;
    const Located anchor = locate(buffer, m_anchor, &anchorLine);
    const Located head = locate(buffer, m_head, &headLine);
    if (anchor == Located::Discarded || head == Located::Discarded
        || (anchor == Located::FellOffTheTop && head == Located::FellOffTheTop))
        return std::nullopt;
    // An end that fell off the top of the history was the earlier one: what is left of the
    // selection starts at the oldest line still kept.
    const BufferPoint anchorPoint = anchor == Located::Found ? BufferPoint{anchorLine, m_anchor.column} : BufferPoint{0, 0};
    const BufferPoint headPoint = head == Located::Found ? BufferPoint{headLine, m_head.column} : BufferPoint{0, 0};
    const BufferPoint first = std::min(anchorPoint, headPoint);
    const BufferPoint last = std::max(anchorPoint, headPoint);
    if (m_exact)
        return Range{first, last};
    return expandedRange(buffer, first, last);
}

std::optional<TerminalSelection::Range> TerminalSelection::expandedRange(const TerminalBuffer& buffer, BufferPoint start,
                                                                        BufferPoint end) const
{
    start.column = std::min(start.column, std::max(buffer.bufferLine(start.line).columns() - 1, 0));
    end.column = std::min(end.column, std::max(buffer.bufferLine(end.line).columns() - 1, 0));

    switch (m_unit) {
    case Unit::Line:
        start = {logicalLineStart(buffer, start.line), 0};
        end.line = logicalLineEnd(buffer, end.line);
        if (end.line + 1 < buffer.lineCount())
            end = {end.line + 1, 0};
        else
            end.column = buffer.bufferLine(end.line).columns();
        return Range{start, end};
    case Unit::Word:
        if (isWordCell(buffer.bufferLine(start.line), start.column))
            extendWordBackward(buffer, start);
        if (isWordCell(buffer.bufferLine(end.line), end.column))
            extendWordForward(buffer, end);
        break;
    case Unit::Character:
        break;
    }
    // Both end cells are included; a double-width character is taken whole.
    const TerminalLine& startLine = buffer.bufferLine(start.line);
    const TerminalLine& endLine = buffer.bufferLine(end.line);
    if (start.column > 0 && start.column < startLine.columns() && startLine.cell(start.column).isWideTail())
        --start.column;
    if (end.column < endLine.columns() && endLine.cell(end.column).has(TerminalAttribute::Wide))
        ++end.column;
    end.column = std::min(end.column + 1, endLine.columns());
    return Range{start, end};
}

void TerminalSelection::watchScreen(const TerminalBuffer& buffer)
{
    m_watched.clear();
    const std::optional<Range> selected = range(buffer);
    if (!selected)
        return;
    const int lastLine = std::min(selected->end.line, buffer.lineCount() - 1);
    for (int line = std::max(selected->start.line, buffer.historySize()); line <= lastLine; ++line) {
        const TerminalLine& row = buffer.bufferLine(line);
        const int from = line == selected->start.line ? selected->start.column : 0;
        const int to = line == selected->end.line ? std::min(selected->end.column, row.columns()) : row.columns();
        if (from >= to)
            continue;
        m_watched.push_back({row.id(), buffer.droppedLineCount() + line, from, to,
                             row.text(from, to, TerminalLine::Trailing::Keep)});
    }
}

bool TerminalSelection::followContent(const TerminalBuffer& buffer)
{
    if (!m_active)
        return false;
    if (!range(buffer)) {
        clear();
        return true;
    }
    for (auto watch = m_watched.begin(); watch != m_watched.end();) {
        int line = 0;
        const Endpoint end{watch->line, 0, watch->absolute};
        const Located located = locate(buffer, end, &line);
        if (located == Located::Discarded) {
            clear();
            return true;
        }
        watch->absolute = end.absolute;
        if (located == Located::FellOffTheTop || line < buffer.historySize()) {
            // In the history a line never changes again.
            watch = m_watched.erase(watch);
            continue;
        }
        if (buffer.bufferLine(line).text(watch->from, watch->to, TerminalLine::Trailing::Keep) != watch->text) {
            clear();
            return true;
        }
        ++watch;
    }
    return false;
}

bool TerminalSelection::contains(const TerminalBuffer& buffer, BufferPoint point) const
{
    const std::optional<Range> selected = range(buffer);
    return selected && selected->start <= point && point < selected->end;
}

QString TerminalSelection::text(const TerminalEmulator& emulator) const
{
    const std::optional<Range> selected = range(emulator.activeBuffer());
    if (!selected)
        return {};
    return emulator.textBetween(selected->start, selected->end);
}
