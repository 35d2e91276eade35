#include "Platform/Terminal/TerminalBuffer.h"

#include <algorithm>

TerminalBuffer::TerminalBuffer(int rows, int columns, int historyLimit, bool keepsHistory, TerminalLineId* nextId)
    : m_ring(static_cast<std::size_t>(std::max(rows, 1) + (keepsHistory ? std::max(historyLimit, 0) : 0)))
    , m_nextId(nextId)
    , m_rows(std::max(rows, 1))
    , m_columns(std::max(columns, 1))
    , m_historyLimit(keepsHistory ? std::max(historyLimit, 0) : 0)
    , m_keepsHistory(keepsHistory)
{
    for (int row = 0; row < m_rows; ++row)
        m_ring.pushBack(TerminalLine(newId(), m_columns));
}

void TerminalBuffer::setHistoryLimit(int lines)
{
    if (!m_keepsHistory)
        return;
    m_historyLimit = std::max(lines, 0);
    const std::size_t before = m_ring.size();
    m_ring.setCapacity(static_cast<std::size_t>(m_historyLimit + m_rows));
    m_dropped += static_cast<qint64>(before - m_ring.size());
}

std::optional<BufferPoint> TerminalBuffer::fromAbsolute(AbsolutePoint point) const
{
    const qint64 line = point.line - m_dropped;
    if (line < 0 || line >= lineCount())
        return std::nullopt;
    return BufferPoint{static_cast<int>(line), point.column};
}

void TerminalBuffer::putCharacter(ScreenPoint at, const char32_t* codepoints, int count, int width, const TerminalCell& pen)
{
    if (at.row < 0 || at.row >= m_rows)
        return;
    screenLine(at.row).putCharacter(at.column, codepoints, count, width, pen);
}

void TerminalBuffer::erase(int top, int bottom, int left, int right, TerminalColor background)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    for (int row = top; row < bottom; ++row)
        screenLine(row).erase(left, right, background);
}

void TerminalBuffer::appendNewLine(TerminalColor background)
{
    m_ring.pushBack(TerminalLine(newId(), m_columns, background));
}

void TerminalBuffer::scrollUp(int top, int bottom, int count, TerminalColor background, bool intoHistory)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    const int height = bottom - top;
    if (height <= 0 || count <= 0)
        return;
    count = std::min(count, height);

    if (top == 0 && m_keepsHistory && intoHistory) {
        // The lines leaving the top become history: append new lines at the bottom of the
        // ring, then move them up above the rows below the region, if any.
        for (int i = 0; i < count; ++i)
            appendLine(background);
        if (bottom < m_rows)
            m_ring.rotateRange(ringIndex(bottom - count), ringIndex(m_rows - count), ringIndex(m_rows));
        return;
    }
    if (top == 0 && bottom == m_rows && !m_keepsHistory) {
        // Whole screen without history: the top lines are discarded by recycling.
        for (int i = 0; i < count; ++i)
            appendLine(background);
        return;
    }
    m_ring.rotateRange(ringIndex(top), ringIndex(top + count), ringIndex(bottom));
    for (int row = bottom - count; row < bottom; ++row)
        screenLine(row).reset(newId(), m_columns, background);
}

void TerminalBuffer::scrollDown(int top, int bottom, int count, TerminalColor background)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    const int height = bottom - top;
    if (height <= 0 || count <= 0)
        return;
    count = std::min(count, height);
    m_ring.rotateRange(ringIndex(top), ringIndex(bottom - count), ringIndex(bottom));
    for (int row = top; row < top + count; ++row)
        screenLine(row).reset(newId(), m_columns, background);
}

void TerminalBuffer::scrollRectangle(int top, int bottom, int left, int right, int down, int rightward,
                                     TerminalColor background)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows);
    left = std::max(left, 0);
    right = std::min(right, m_columns);
    const int height = bottom - top;
    const int width = right - left;
    if (height <= 0 || width <= 0)
        return;

    if (down != 0) {
        if (std::abs(down) >= height) {
            erase(top, bottom, left, right, background);
        } else if (down > 0) {
            for (int row = top; row < bottom - down; ++row)
                screenLine(row).copyCells(screenLine(row + down), left, left, width);
            erase(bottom - down, bottom, left, right, background);
        } else {
            const int up = -down;
            for (int row = bottom - 1; row >= top + up; --row)
                screenLine(row).copyCells(screenLine(row - up), left, left, width);
            erase(top, top + up, left, right, background);
        }
    }
    if (rightward != 0) {
        for (int row = top; row < bottom; ++row) {
            TerminalLine& line = screenLine(row);
            if (std::abs(rightward) >= width) {
                line.erase(left, right, background);
            } else if (rightward > 0) {
                line.moveCells(left + rightward, left, width - rightward);
                line.erase(right - rightward, right, background);
            } else {
                const int by = -rightward;
                line.moveCells(left, left + by, width - by);
                line.erase(left, left + by, background);
            }
        }
    }
}

void TerminalBuffer::clearHistory()
{
    const int history = historySize();
    if (history <= 0)
        return;
    m_ring.dropOldest(static_cast<std::size_t>(history));
    m_dropped += history;
}

int TerminalBuffer::resize(int rows, int columns, int cursorRow)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    int delta = 0;

    if (rows < m_rows) {
        int excess = m_rows - rows;
        while (excess > 0 && m_rows - 1 > cursorRow && screenLine(m_rows - 1).isBlank()) {
            m_ring.popBack();
            --m_rows;
            --excess;
        }
        // Rows above the cursor leave at the top (into the history); if that is not enough,
        // the rest are cut from the bottom so the cursor stays on the screen.
        const int fromTop = std::clamp(excess, 0, std::max(cursorRow, 0));
        for (int i = fromTop; i < excess; ++i) {
            m_ring.popBack();
            --m_rows;
        }
        if (fromTop > 0) {
            if (!m_keepsHistory) {
                m_ring.dropOldest(static_cast<std::size_t>(fromTop));
                m_dropped += fromTop;
            }
            m_rows -= fromTop;
            delta = -fromTop;
        }
    } else if (rows > m_rows) {
        int extra = rows - m_rows;
        if (m_keepsHistory) {
            const int pulled = std::min(extra, historySize());
            m_rows += pulled;
            delta = pulled;
            extra -= pulled;
        }
        m_ring.setCapacity(static_cast<std::size_t>(m_historyLimit + m_rows + extra));
        for (int i = 0; i < extra; ++i) {
            m_ring.pushBack(TerminalLine(newId(), m_columns));
            ++m_rows;
        }
    }

    const std::size_t before = m_ring.size();
    m_ring.setCapacity(static_cast<std::size_t>(m_historyLimit + m_rows));
    m_dropped += static_cast<qint64>(before - m_ring.size());

    m_columns = columns;
    for (int row = 0; row < m_rows; ++row)
        screenLine(row).resize(m_columns);
    return delta;
}

std::optional<int> TerminalBuffer::screenRowOf(TerminalLineId id) const
{
    for (int row = 0; row < m_rows; ++row)
        if (screenLine(row).id() == id)
            return row;
    return std::nullopt;
}

bool TerminalBuffer::contains(TerminalLineId id) const
{
    for (std::size_t i = 0; i < m_ring.size(); ++i)
        if (m_ring[i].id() == id)
            return true;
    return false;
}

std::optional<int> TerminalBuffer::bufferLineOf(TerminalLineId id) const
{
    for (std::size_t i = m_ring.size(); i-- > 0;)
        if (m_ring[i].id() == id)
            return static_cast<int>(i);
    return std::nullopt;
}

std::size_t TerminalBuffer::memoryUsage() const
{
    std::size_t bytes = sizeof(*this) + m_ring.storageBytes();
    for (std::size_t i = 0; i < m_ring.size(); ++i)
        bytes += m_ring[i].heapUsage();
    return bytes;
}

ScreenPoint TerminalBuffer::reflow(int rows, int columns, ScreenPoint cursor)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    const int cursorLine = historySize() + std::clamp(cursor.row, 0, m_rows - 1);

    // Blank lines below the cursor are not text; the screen is padded again at the end.
    int end = lineCount();
    while (end - 1 > cursorLine && m_ring[static_cast<std::size_t>(end - 1)].isBlank()
           && !m_ring[static_cast<std::size_t>(end - 2)].isWrapped())
        --end;

    std::vector<TerminalLine> lines;
    lines.reserve(static_cast<std::size_t>(end) + 1);
    int newCursorLine = -1;
    int newCursorColumn = 0;

    for (int first = 0; first < end;) {
        int last = first; // the logical line is [first, last]
        while (last < end - 1 && m_ring[static_cast<std::size_t>(last)].isWrapped())
            ++last;
        std::vector<TerminalLineId> ids;
        for (int line = first; line <= last; ++line)
            ids.push_back(m_ring[static_cast<std::size_t>(line)].id());
        std::size_t reused = 0;
        const auto startLine = [&] {
            lines.emplace_back(reused < ids.size() ? ids[reused] : newId(), columns);
            ++reused;
        };
        startLine();
        int outColumn = 0;
        const bool holdsCursor = cursorLine >= first && cursorLine <= last;
        int cursorOffset = -1; // in source cells from the start of the logical line
        if (holdsCursor) {
            cursorOffset = cursor.column;
            for (int line = first; line < cursorLine; ++line)
                cursorOffset += m_ring[static_cast<std::size_t>(line)].columns();
        }
        int offset = 0;
        bool cursorPlaced = false;
        for (int line = first; line <= last; ++line) {
            const TerminalLine& source = m_ring[static_cast<std::size_t>(line)];
            int length = source.columns();
            if (line == last) {
                // The end of the text: trailing cells that were never written are left out.
                while (length > 0 && !source.hasContentAt(length - 1) && source.cell(length - 1).background.isDefault()
                       && !source.cell(length - 1).has(TerminalAttribute::Styled))
                    --length;
            }
            // A blank left at the end of a wrapped line because a double-width character did
            // not fit is not part of the text.
            const bool skipLast = line < last && length > 0 && source.cell(length - 1).packed == 0
                && source.cell(length - 1).background.isDefault()
                && m_ring[static_cast<std::size_t>(line + 1)].cell(0).has(TerminalAttribute::Wide);
            for (int column = 0; column < length; ++column, ++offset) {
                const TerminalCell& cell = source.cell(column);
                if (cell.isWideTail() || (skipLast && column == length - 1))
                    continue;
                const int width = cell.has(TerminalAttribute::Wide) && column + 1 < source.columns() ? 2 : 1;
                if (outColumn + width > columns && outColumn > 0) {
                    lines.back().setWrapped(true);
                    startLine();
                    outColumn = 0;
                }
                if (holdsCursor && !cursorPlaced && offset >= cursorOffset) {
                    newCursorLine = static_cast<int>(lines.size()) - 1;
                    newCursorColumn = outColumn;
                    cursorPlaced = true;
                }
                lines.back().copyCells(source, column, outColumn, std::min(width, columns - outColumn));
                outColumn += std::min(width, columns);
            }
        }
        if (holdsCursor && !cursorPlaced) {
            // The cursor is past the end of the text: as far past it as it was.
            int beyond = outColumn + std::max(cursorOffset - offset, 0);
            while (beyond >= columns && cursorOffset - offset > 0) {
                lines.back().setWrapped(true);
                startLine();
                beyond -= columns;
            }
            newCursorLine = static_cast<int>(lines.size()) - 1;
            newCursorColumn = std::min(beyond, columns - 1);
        }
        first = last + 1;
    }

    // The screen is the last `rows` lines, padded with blank lines when there are fewer; lines
    // below the cursor are cut when the cursor would otherwise leave the screen.
    if (newCursorLine < 0)
        newCursorLine = std::max(static_cast<int>(lines.size()) - 1, 0);
    while (static_cast<int>(lines.size()) > newCursorLine + 1 && static_cast<int>(lines.size()) - rows > newCursorLine)
        lines.pop_back();
    while (static_cast<int>(lines.size()) < rows)
        lines.emplace_back(newId(), columns);
    const int history = static_cast<int>(lines.size()) - rows;
    const int dropped = std::max(history - m_historyLimit, 0);

    TerminalRing<TerminalLine> ring(static_cast<std::size_t>(m_historyLimit + rows));
    for (std::size_t i = static_cast<std::size_t>(dropped); i < lines.size(); ++i)
        ring.pushBack(std::move(lines[i]));
    m_ring = std::move(ring);
    m_dropped += dropped;
    m_rows = rows;
    m_columns = columns;
    return {newCursorLine - dropped - historySize(), newCursorColumn};
}
