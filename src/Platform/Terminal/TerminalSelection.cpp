#include "Platform/Terminal/TerminalSelection.h"

#include "Platform/Terminal/TerminalBuffer.h"
#include "Platform/Terminal/TerminalEmulator.h"

#include <QChar>

#include <algorithm>

namespace {

bool isWordCell(const TerminalLine& line, int column)
{
    const std::u32string characters = line.characters(column);
    if (characters.empty())
        return line.cell(column).isWideTail();
    return TerminalSelection::isWordCharacter(characters.front());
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

void TerminalSelection::start(AbsolutePoint anchor, Unit unit)
{
    m_anchor = anchor;
    m_head = anchor;
    m_unit = unit;
    m_exact = false;
    m_active = true;
}

void TerminalSelection::extend(AbsolutePoint head)
{
    m_head = head;
}

void TerminalSelection::select(AbsolutePoint start, AbsolutePoint end)
{
    m_anchor = start;
    m_head = end;
    m_unit = Unit::Character;
    m_exact = true;
    m_active = true;
}

std::optional<TerminalSelection::Range> TerminalSelection::range(const TerminalBuffer& buffer) const
{
    if (!m_active || buffer.lineCount() == 0)
        return std::nullopt;
    AbsolutePoint first = std::min(m_anchor, m_head);
    AbsolutePoint last = std::max(m_anchor, m_head);
    const qint64 dropped = buffer.droppedLineCount();
    const qint64 lastLine = dropped + buffer.lineCount() - 1;
    if (last.line < dropped || first.line > lastLine)
        return std::nullopt;
    if (first.line < dropped)
        first = {dropped, 0};
    if (last.line > lastLine)
        last = {lastLine, buffer.bufferLine(buffer.lineCount() - 1).columns()};

    BufferPoint start{static_cast<int>(first.line - dropped), std::max(first.column, 0)};
    BufferPoint end{static_cast<int>(last.line - dropped), std::max(last.column, 0)};
    if (m_exact)
        return Range{start, end};

    const TerminalLine& startLine = buffer.bufferLine(start.line);
    const TerminalLine& endLine = buffer.bufferLine(end.line);
    start.column = std::min(start.column, std::max(startLine.columns() - 1, 0));
    end.column = std::min(end.column, std::max(endLine.columns() - 1, 0));

    switch (m_unit) {
    case Unit::Line:
        start.column = 0;
        if (end.line + 1 < buffer.lineCount())
            end = {end.line + 1, 0};
        else
            end.column = endLine.columns();
        return Range{start, end};
    case Unit::Word:
        if (isWordCell(startLine, start.column))
            while (start.column > 0 && isWordCell(startLine, start.column - 1))
                --start.column;
        if (isWordCell(endLine, end.column))
            while (end.column + 1 < endLine.columns() && isWordCell(endLine, end.column + 1))
                ++end.column;
        break;
    case Unit::Character:
        break;
    }
    // Both end cells are included; a double-width character is taken whole.
    if (start.column > 0 && start.column < startLine.columns() && startLine.cell(start.column).isWideTail())
        --start.column;
    if (end.column < endLine.columns() && endLine.cell(end.column).has(TerminalAttribute::Wide))
        ++end.column;
    end.column = std::min(end.column + 1, endLine.columns());
    return Range{start, end};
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
