#pragma once

#include "Platform/Terminal/TerminalCell.h"
#include "Platform/Terminal/TerminalCoordinates.h"

#include <QString>

#include <algorithm>
#include <cstring>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// One line of the terminal: its cells, its identity and whether it continues on the next line.
//
// A line on the screen has exactly as many cells as the screen has columns. A line in the
// history keeps the width it had when it left the screen (a resize does not rewrite history).
//
// Combined characters (a base character with combining marks, such as "e" + U+0301) are kept
// out of line: the cell holds the Combined attribute and 1 + an index into the line's own table
// (so a combined cell never holds 0, which means blank).
// The table lives with the line, so moving a line moves its combined characters with it.
class TerminalLine {
public:
    enum class Trailing { Keep, Trim };

    TerminalLine() = default;
    TerminalLine(TerminalLineId id, int columns, TerminalColor background = {});

    TerminalLine(TerminalLine&&) noexcept = default;
    TerminalLine& operator=(TerminalLine&&) noexcept = default;

    TerminalLineId id() const { return m_id; }
    int columns() const { return static_cast<int>(m_cells.size()); }

    // True when the text runs on into the next line because it reached the right margin
    // (a soft wrap), so the two lines are one logical line.
    bool isWrapped() const { return m_wrapped; }
    void setWrapped(bool wrapped) { m_wrapped = wrapped; }

    const TerminalCell& cell(int column) const { return m_cells[static_cast<std::size_t>(column)]; }
    const std::vector<TerminalCell>& cells() const { return m_cells; }

    // Gives the line a new identity and empties it to `columns` blank cells, reusing its memory.
    void reset(TerminalLineId id, int columns, TerminalColor background = {})
    {
        // The common case, inline: a recycled line of the same width, emptied to the default
        // background. A blank cell is all zero bytes, so that is one memset of the cells
        // written since the line was last cleared.
        // The table of combined characters and styles is not touched: no cell refers to it any
        // more, so it is only marked stale and emptied when the line next needs it. A line
        // recycled from the far end of the history would otherwise wait for its table to come
        // back from memory on every line feed.
        static_assert(std::is_trivially_copyable_v<TerminalCell>);
        if (background.isDefault() && columns >= 0 && static_cast<std::size_t>(columns) == m_cells.size()) {
            m_id = id;
            m_wrapped = false;
            m_extrasStale = true;
            std::memset(static_cast<void*>(m_cells.data()), 0, static_cast<std::size_t>(std::min(m_dirty, columns)) * sizeof(TerminalCell));
            m_dirty = 0;
            return;
        }
        resetSlowly(id, columns, background);
    }
    // Where the cells are in memory, for a reader that prefetches them.
    const TerminalCell* cellData() const { return m_cells.data(); }
    // Asks the processor to fetch the line's table of combined characters and styles, ahead of
    // a reset and the text written after it.
    void prefetchExtras() const
    {
        if (m_extras)
            __builtin_prefetch(m_extras.get(), 1);
    }
    // Asks the processor to fetch the start of the combined characters' tables themselves;
    // costs a wait unless prefetchExtras() ran a while before.
    void prefetchCombined() const
    {
        if (m_extras) {
            __builtin_prefetch(m_extras->clusters.data(), 1);
            __builtin_prefetch(m_extras->codepoints.data(), 1);
        }
    }

    // Pads with blanks or cuts to `columns` cells. A double-width character cut in half at the
    // new edge is blanked.
    void resize(int columns);

    // Writes a character of `width` 1 or 2 at `column` with the pen's colours and attributes.
    // `codepoints` holds the base character and any combining marks (`count` >= 1). Half of a
    // double-width character that is overwritten is blanked.
    void putCharacter(int column, const char32_t* codepoints, int count, int width, const TerminalCell& pen);

    // Writes `count` narrow characters from `column` on, as putCharacter() would one by one; all
    // of them must fit (column + count <= columns()). `Char` is char (printable ASCII, never 0)
    // or char32_t. Only a double-width character cut by either end of the run needs its other half
    // blanked: one inside the run is overwritten whole.
    template <typename Char>
    [[gnu::always_inline]] void putNarrowCharacters(int column, const Char* text, int count, const TerminalCell& pen)
    {
        if (column < 0 || count <= 0 || column + count > columns())
            return;
        TerminalCell* cells = m_cells.data() + column;
        if (cells[0].has(TerminalAttribute::WideTail) || cells[count - 1].has(TerminalAttribute::Wide)) [[unlikely]]
            blankWideNeighboursOfRun(column, count);
        const std::uint32_t attributes = pen.packed & ~TerminalCell::characterMask;
        const TerminalColor foreground = pen.foreground;
        const TerminalColor background = pen.background;
        for (int i = 0; i < count; ++i) {
            auto character = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
            if constexpr (sizeof(Char) > 1) {
                if (character == 0 || character > 0x10FFFF) [[unlikely]]
                    character = 0xFFFD;
            }
            cells[i].packed = attributes | character;
            cells[i].foreground = foreground;
            cells[i].background = background;
        }
        if (column + count > m_dirty)
            m_dirty = column + count;
    }

    // Writes characters of width 1 or 2 from `column` on, as putCharacter() would one by one,
    // while they fit before `right` (at most columns()). `source` hands them out:
    // `source.peek(character, width)` gives the next one (false when there is none) and
    // `source.take()` consumes it once written; the run stops, leaving that character in the
    // source, at one of another width or one that does not fit. The characters must be valid
    // code points (neither 0 nor past U+10FFFF). Returns the column after the last one written.
    template <typename Source>
    [[gnu::always_inline]] int putCharacters(int column, int right, const TerminalCell& pen, Source& from)
    {
        // A copy the compiler may keep in registers along the loop.
        Source source = from;
        constexpr std::uint32_t penBits = static_cast<std::uint32_t>(TerminalAttribute::PenMask) << TerminalCell::attributeShift;
        constexpr std::uint32_t wideBit = static_cast<std::uint32_t>(TerminalAttribute::Wide) << TerminalCell::attributeShift;
        constexpr std::uint32_t tailBit = static_cast<std::uint32_t>(TerminalAttribute::WideTail) << TerminalCell::attributeShift;
        right = std::min(right, columns());
        if (column < 0 || column >= right)
            return column;
        TerminalCell* const cells = m_cells.data();
        // Only a double-width character cut by either end of the run needs its other half
        // blanked: one inside the run is overwritten whole.
        const int first = column;
        const bool cutsTail = (cells[first].packed & tailBit) != 0;
        const std::uint32_t attributes = pen.packed & penBits;
        const TerminalColor foreground = pen.foreground;
        const TerminalColor background = pen.background;
        char32_t character;
        int width;
        while (source.peek(character, width)) {
            if (width == 1) {
                if (column >= right)
                    break;
                cells[column].packed = attributes | character;
                cells[column].foreground = foreground;
                cells[column].background = background;
                column += 1;
            } else if (width == 2) {
                if (column + 2 > right)
                    break;
                cells[column].packed = attributes | wideBit | character;
                cells[column].foreground = foreground;
                cells[column].background = background;
                cells[column + 1].packed = attributes | tailBit;
                cells[column + 1].foreground = foreground;
                cells[column + 1].background = background;
                column += 2;
            } else {
                break;
            }
            source.take();
        }
        from = source;
        if (column == first)
            return column;
        if (cutsTail && first > 0) [[unlikely]]
            cells[first - 1] = TerminalCell::blank(cells[first - 1].background);
        if (column < columns() && (cells[column].packed & tailBit)) [[unlikely]]
            cells[column] = TerminalCell::blank(cells[column].background);
        if (column > m_dirty)
            m_dirty = column;
        return column;
    }

    // Adds a combining mark (or another zero-width character) to the character at `column`,
    // keeping its colours and attributes; at most `maximumCluster` code points per cell. Returns
    // false when the cell holds no character.
    static constexpr int maximumCluster = 16;
    bool appendToCell(int column, char32_t mark);

    // The style of the cell at `column`: plain unless it was written with one.
    TerminalCellStyle style(int column) const
    {
        if (column < 0 || column >= columns() || !m_cells[static_cast<std::size_t>(column)].has(TerminalAttribute::Styled))
            return {};
        return m_extras->styles[static_cast<std::size_t>(column)];
    }
    // Gives the `width` cells from `column` (just written) a style; a plain one changes nothing.
    void setStyle(int column, int width, const TerminalCellStyle& style);

    // Blanks the cells [from, to) with the given background.
    void erase(int from, int to, TerminalColor background);

    // Moves the cells [from, from + count) to start at `to` within this line (overlap allowed).
    void moveCells(int from, int to, int count);

    // Copies `count` cells starting at `from` of `source` to `to` of this line.
    void copyCells(const TerminalLine& source, int from, int to, int count);

    // True when the cell at `column` was written (a written space counts, an erased cell not).
    bool hasContentAt(int column) const;
    bool isBlank() const;

    // The characters of the cell (empty for a blank or the tail of a wide character).
    std::u32string characters(int column) const;

    // The text of the line: blanks as spaces, wide tails skipped. With Trailing::Trim the
    // trailing spaces and blanks are removed.
    QString text(Trailing trailing = Trailing::Keep) const;

    // The text of the cells [from, to) (to clamped to the width), and optionally, for every
    // UTF-16 unit of the result, the column it came from.
    QString text(int from, int to, Trailing trailing, std::vector<int>* columnOfUnit = nullptr) const;

    // Bytes the line owns on the heap (its cells and combined characters).
    std::size_t heapUsage() const;

private:
    void resetSlowly(TerminalLineId id, int columns, TerminalColor background);
    struct Extras;
    // The table of combined characters and styles, created or (when stale) emptied first.
    Extras& extras();
    std::uint32_t internCombined(const char32_t* codepoints, int count);
    // Drops the combined characters no cell refers to any more, once the table has grown past
    // what the line's cells could hold.
    void compactCombined();
    void blankWideNeighbours(int column);
    // Before the cells [column, column + count) are overwritten: blanks the other halves of the
    // double-width characters the run's ends cut.
    void blankWideNeighboursOfRun(int column, int count);
    void clearPartialWide(int column);
    void repairBoundary(int column);

    // What only some lines need: combined characters and cell styles.
    struct Extras {
        // Combined character i (the cell's character() - 1) is the `length` code points from
        // `start` of `codepoints`. Both tables hold plain values, so emptying them touches no
        // entry.
        struct Cluster {
            std::uint32_t start;
            std::uint32_t length;
        };
        std::vector<Cluster> clusters;
        std::vector<char32_t> codepoints;
        // Empty, or one entry per cell (meaningful where the cell has the Styled bit).
        std::vector<TerminalCellStyle> styles;
    };

    std::vector<TerminalCell> m_cells;
    std::unique_ptr<Extras> m_extras;
    TerminalLineId m_id = 0;
    // The cells from this column on are known to be all zero (blank, default background), so
    // resetting a recycled line clears only the cells before it.
    int m_dirty = 0;
    bool m_wrapped = false;
    // Set by reset(): no cell refers to the combined characters of m_extras any more, and they are
    // dropped when the table is next used. The styles need no emptying: a style is read only
    // for a cell with the Styled bit.
    bool m_extrasStale = false;
};
