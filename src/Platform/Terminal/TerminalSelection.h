#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

#include <QString>

#include <optional>

class TerminalBuffer;
class TerminalEmulator;

// The selected part of a terminal buffer, kept in absolute coordinates so that it stays on the
// same text while output pushes lines into the history (and goes away with them once they are
// dropped).
//
// A selection made with the mouse has an anchor (where the press was) and a head (where the
// pointer is now), both cells, in a unit: characters, words or whole lines. Both end cells are
// included. A selection set from a search result is an exact range with an exclusive end.
class TerminalSelection {
public:
    enum class Unit { Character, Word, Line };

    // A half-open range of buffer cells: [start, end).
    struct Range {
        BufferPoint start;
        BufferPoint end;
    };

    bool isActive() const { return m_active; }

    void start(AbsolutePoint anchor, Unit unit);
    void extend(AbsolutePoint head);
    // Selects exactly [start, end).
    void select(AbsolutePoint start, AbsolutePoint end);
    void clear() { m_active = false; }

    // The selected cells in the buffer's current coordinates, words and lines expanded. Absent
    // when nothing is selected or the selection has been dropped with the history.
    std::optional<Range> range(const TerminalBuffer& buffer) const;
    bool contains(const TerminalBuffer& buffer, BufferPoint point) const;
    // The selected text (of the emulator's active buffer).
    QString text(const TerminalEmulator& emulator) const;

    // Characters that belong to a word for double-click selection (besides letters and
    // digits): enough to take a path or URL whole.
    static bool isWordCharacter(char32_t c);

private:
    AbsolutePoint m_anchor;
    AbsolutePoint m_head;
    Unit m_unit = Unit::Character;
    bool m_exact = false;
    bool m_active = false;
};
