#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"
#include "Platform/Terminal/TerminalLine.h"
#include "Platform/Terminal/TerminalRing.h"

#include <optional>

// One screen of the terminal (the primary screen with its history, or the alternate screen)
// and the terminal operations on it, named after what they do on a VT screen.
//
// Lines live in a TerminalRing of capacity historyLimit + rows:
//
//     ring index 0 ........ H-1 | H ............... H+R-1
//     oldest history line       | screen row 0 ...... screen row R-1
//
// The screen is always the newest R lines of the ring and the history everything before it,
// so scrolling the whole screen up by one line appends one line (or, with a full ring, recycles
// the oldest history line as the new bottom row) and moves no other line. A line that leaves
// the top of the screen is not copied: it simply becomes the newest history line and keeps its
// id. Only a scrolling region that does not start at the top row, or the alternate screen
// (which keeps no history), discards the lines that leave it.
//
// Ids come from a counter shared by both screens of an emulator, so an id names one line
// object for the whole life of the emulator.
class TerminalBuffer {
public:
    // `nextId` is the shared id counter; it must outlive the buffer.
    TerminalBuffer(int rows, int columns, int historyLimit, bool keepsHistory, TerminalLineId* nextId);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    bool keepsHistory() const { return m_keepsHistory; }

    int historyLimit() const { return m_historyLimit; }
    // Changes the number of history lines kept; extra old lines are dropped at once.
    void setHistoryLimit(int lines);
    int historySize() const { return static_cast<int>(m_ring.size()) - m_rows; }
    // History plus screen.
    int lineCount() const { return static_cast<int>(m_ring.size()); }
    // Lines ever dropped from the top of the ring (AbsolutePoint::line - BufferPoint::line).
    qint64 droppedLineCount() const { return m_dropped; }

    TerminalLine& screenLine(int row) { return m_ring[static_cast<std::size_t>(historySize() + row)]; }
    const TerminalLine& screenLine(int row) const { return m_ring[static_cast<std::size_t>(historySize() + row)]; }
    const TerminalLine& bufferLine(int line) const { return m_ring[static_cast<std::size_t>(line)]; }

    BufferPoint toBuffer(ScreenPoint point) const { return {historySize() + point.row, point.column}; }
    AbsolutePoint toAbsolute(BufferPoint point) const { return {m_dropped + point.line, point.column}; }
    // Absent when the line has been dropped (or lies past the end).
    std::optional<BufferPoint> fromAbsolute(AbsolutePoint point) const;

    // --- Terminal operations (screen coordinates; `bottom` and column ends are exclusive) ---

    void putCharacter(ScreenPoint at, const char32_t* codepoints, int count, int width, const TerminalCell& pen);
    void erase(int top, int bottom, int left, int right, TerminalColor background);
    // Content of rows [top, bottom) moves up by `count`; blank lines appear at the bottom. When
    // the region starts at row 0, the buffer keeps history and `intoHistory` is set, the lines
    // leaving it enter the history; otherwise they are discarded.
    void scrollUp(int top, int bottom, int count, TerminalColor background, bool intoHistory = true);
    // What scrollUp(0, rows(), 1, background) does, where it is cheapest: the top row enters the
    // history (or is discarded without one) and a blank line appears at the bottom.
    void scrollScreenUp(TerminalColor background) { appendLine(background); }
    // Content of rows [top, bottom) moves down by `count`; blank lines appear at the top.
    void scrollDown(int top, int bottom, int count, TerminalColor background);
    // A scroll of the rectangle rows [top, bottom) x columns [left, right) by `down` rows and
    // `right` columns (positive: content moves up / left), for the scrolls that cover part of
    // the width (insert and delete characters, left and right margins).
    void scrollRectangle(int top, int bottom, int left, int right, int down, int rightward, TerminalColor background);
    // Drops the whole history.
    void clearHistory();
    // Changes the size. Shrinking drops blank rows below the cursor first, then moves rows above
    // the cursor into the history (or discards them without history), and only then cuts rows
    // below the cursor; growing brings history lines back down. Returns how far the cursor's
    // content moved vertically (negative: up).
    int resize(int rows, int columns, int cursorRow);
    // Changes the size and rewraps the text to the new width: lines joined by soft wraps are
    // one logical line, split again at the new width (a double-width character that would be
    // cut moves to the next line). Blank lines below the cursor go first; the cursor stays on
    // the character it was on, and on the screen. A line keeps its id where it still starts
    // the same part of its text; history past the limit is dropped. Returns the new cursor.
    ScreenPoint reflow(int rows, int columns, ScreenPoint cursor);

    // The screen row showing the line with this id, searched on the screen only.
    std::optional<int> screenRowOf(TerminalLineId id) const;
    // True when a line with this id is still on the screen or in the history.
    bool contains(TerminalLineId id) const;
    // The buffer line (history and screen) with this id, if it is still there.
    std::optional<int> bufferLineOf(TerminalLineId id) const;

    // Bytes held by the lines and the ring.
    std::size_t memoryUsage() const;

private:
    TerminalLineId newId() { return (*m_nextId)++; }
    std::size_t ringIndex(int row) const { return static_cast<std::size_t>(historySize() + row); }
    // Adds a blank line at the bottom of the ring (recycling the oldest when full).
    void appendLine(TerminalColor background)
    {
        if (!m_ring.isFull()) {
            appendNewLine(background);
            return;
        }
        TerminalLine& line = m_ring.recycleOldest();
        // The line recycled next was last written a whole history ago and its cells have long
        // left the caches: they are fetched now, while this line is written, rather than when
        // the next line feed waits for them. So is its table of combined characters, and the
        // entries of this line's table (whose header was fetched one line feed ago) for the
        // first combined character written to it.
        const TerminalLine& next = m_ring.oldest();
        const auto* cells = reinterpret_cast<const char*>(next.cellData());
        __builtin_prefetch(cells, 1);
        __builtin_prefetch(cells + 64, 1);
        next.prefetchExtras();
        line.prefetchCombined();
        line.reset(newId(), m_columns, background);
        ++m_dropped;
    }
    void appendNewLine(TerminalColor background);

    TerminalRing<TerminalLine> m_ring;
    TerminalLineId* m_nextId;
    int m_rows;
    int m_columns;
    int m_historyLimit;
    bool m_keepsHistory;
    qint64 m_dropped = 0;
};
