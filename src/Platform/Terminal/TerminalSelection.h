#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

#include <QString>

#include <optional>
#include <vector>

class TerminalBuffer;
class TerminalEmulator;

// The selected part of a terminal buffer. It belongs to the text, not to places on the screen:
// its ends name line objects (TerminalLineId), which keep their identity while output pushes
// them up the screen and into the history, so the selection moves with its text. It ends when
// that text does:
//   - a line it covers is discarded (dropped from a scrolling region, or off the top of the
//     history: then only the part that is left stays selected), and
//   - followContent() finds a selected cell of the screen written or erased since the
//     selection was made (Ctrl+L, a program that redraws, new output over it). History lines
//     never change, so only the screen is watched.
//
// A selection made with the mouse has an anchor (where the press was) and a head (where the
// pointer is now), both cells, in a unit: characters, words or whole lines. Both end cells are
// included; words and lines go on across soft wraps, so a long line wrapped by the terminal is
// selected (and copied) as the one line it is. A selection set from a search result is an
// exact range with an exclusive end.
class TerminalSelection {
public:
    enum class Unit { Character, Word, Line };

    // A half-open range of buffer cells: [start, end).
    struct Range {
        BufferPoint start;
        BufferPoint end;
    };

    bool isActive() const { return m_active; }

    // Points name cells of `buffer` by their absolute line (what TerminalBuffer::toAbsolute()
    // gives); a line past the end stands for the last line.
    void start(const TerminalBuffer& buffer, AbsolutePoint anchor, Unit unit);
    void extend(const TerminalBuffer& buffer, AbsolutePoint head);
    // Selects exactly [start, end).
    void select(const TerminalBuffer& buffer, AbsolutePoint start, AbsolutePoint end);
    void clear();

    // Checks the selection against `buffer` after it changed (output, a resize that kept the
    // width). Returns true when that ended the selection: its text was written over, erased or
    // discarded. Cheap when nothing is selected or the selection lies in the history.
    bool followContent(const TerminalBuffer& buffer);

    // The selected cells in the buffer's current coordinates, words and lines expanded. Absent
    // when nothing is selected or the selected lines are gone.
    std::optional<Range> range(const TerminalBuffer& buffer) const;
    bool contains(const TerminalBuffer& buffer, BufferPoint point) const;
    // The selected text (of the emulator's active buffer).
    QString text(const TerminalEmulator& emulator) const;

    // Characters that belong to a word for double-click selection (besides letters and
    // digits): enough to take a path or URL whole.
    static bool isWordCharacter(char32_t c);

private:
    // One end of the selection: a cell of a line object. `absolute` is where the line was last
    // seen, which finds it again at once unless lines were moved on the screen since.
    struct Endpoint {
        TerminalLineId line = 0;
        int column = 0;
        mutable qint64 absolute = 0;
    };
    enum class Located { Found, FellOffTheTop, Discarded };

    // Selected cells of a screen line when they were selected, to tell when they change.
    struct Watch {
        TerminalLineId line = 0;
        qint64 absolute = 0;
        int from = 0;
        int to = 0;
        QString text;
    };

    static Endpoint endpoint(const TerminalBuffer& buffer, AbsolutePoint point);
    static Located locate(const TerminalBuffer& buffer, const Endpoint& end, int* bufferLine);
    std::optional<Range> expandedRange(const TerminalBuffer& buffer, BufferPoint first, BufferPoint last) const;
    void watchScreen(const TerminalBuffer& buffer);

    Endpoint m_anchor;
    Endpoint m_head;
    Unit m_unit = Unit::Character;
    bool m_exact = false;
    bool m_active = false;
    std::vector<Watch> m_watched;
};
