#pragma once

#include <QtGlobal>

// The coordinate spaces of the terminal, as distinct types so that a row of one space is never
// passed where a row of another was meant.
//
//     buffer line 0          oldest line kept in the scrollback (history)
//     ...
//     buffer line H-1        newest history line          (H = history size)
//     buffer line H    ==    screen row 0                  top of the live screen
//     ...
//     buffer line H+R-1 ==   screen row R-1                bottom of the live screen
//
// A viewport row counts from the top of what the view shows; it equals the screen row when
// the view is at the bottom (not scrolled back). An absolute line is a buffer line plus the
// number of lines ever dropped from the top of the scrollback, so it keeps naming the same
// line while old history falls off (selections and search results store it).

// A cell on the live screen: row 0 is the top row of the screen.
struct ScreenPoint {
    int row = 0;
    int column = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A cell in the whole buffer (history followed by the screen).
struct BufferPoint {
    int line = 0;
    int column = 0;
    friend bool operator==(const BufferPoint&, const BufferPoint&) = default;
    friend auto operator<=>(const BufferPoint&, const BufferPoint&) = default;
};

// A cell in the view's window onto the buffer.
struct ViewportPoint {
    int row = 0;
    int column = 0;
    friend bool operator==(const ViewportPoint&, const ViewportPoint&) = default;
};

// A cell named by its absolute line, stable while history is dropped from the top.
struct AbsolutePoint {
    qint64 line = 0;
    int column = 0;
    friend bool operator==(const AbsolutePoint&, const AbsolutePoint&) = default;
    friend auto operator<=>(const AbsolutePoint&, const AbsolutePoint&) = default;
};

// The identity of a line object. A line keeps its id while it moves up the screen and into the
// history; a line that is discarded (dropped from the history, or blanked by a scroll inside a
// scrolling region) never comes back, and ids are never reused.
using TerminalLineId = quint64;
