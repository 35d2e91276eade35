/*
 * Stores and edits one terminal row: writing, erasing, moving and copying cells, then reading them
 * back as text. Three things are kept in step on each edit. A double-width character is a Wide
 * cell followed by a WideTail cell, so an edit that cuts a pair blanks the half that is left. A
 * Combined cell holds a number into this line's own table, so copying between lines enters the
 * characters again and compaction rewrites the cells. m_dirty is an upper bound on the cells that
 * are not all zero, which lets resets and erases to the default background skip the rest.
 */
#include "Platform/Terminal/TerminalLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// A line's table of combined characters is never compacted below these sizes.
constexpr std::size_t clustersKeptWhole = 64;
constexpr std::size_t codepointsKeptWhole = 1024;

// Surrogates and values past U+10FFFF become U+FFFD, so the text stays valid UTF-16. One code
// point gives one or two units: U+1F600 is appended as D83D DE00, which is why text() measures the
// growth of the string instead of counting code points.
void appendCodepoint(QString& text, char32_t codepoint)
{
    if (codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF))
        codepoint = replacementCharacter;
    if (codepoint > 0xFFFF) {
        const QChar pair[2] = {QChar::highSurrogate(codepoint), QChar::lowSurrogate(codepoint)};
        text.append(pair, 2);
    } else {
        text.append(QChar(static_cast<char16_t>(codepoint)));
    }
}

} // namespace

// With a coloured background no cell is all zero, so m_dirty starts at the full width; with the
// default one it starts at 0. A negative width gives an empty line.
TerminalLine::TerminalLine(TerminalLineId id, int columns, TerminalColor background)
    : m_cells(static_cast<std::size_t>(std::max(columns, 0)), TerminalCell::blank(background))
    , m_id(id)
    , m_dirty(background.isDefault() ? 0 : std::max(columns, 0))
{
}

// Takes the resets that the inline reset() leaves out: another width or a coloured background. The
// table is emptied at once here, styles included, because a styles vector of the old width would
// no longer match the cells.
void TerminalLine::resetSlowly(TerminalLineId id, int columns, TerminalColor background)
{
    m_id = id;
    m_wrapped = false;
    // A recycled line keeps its (emptied) table of combined characters for the next text.
    if (m_extras) {
        m_extras->clusters.clear();
        m_extras->codepoints.clear();
        m_extras->styles.clear();
    }
    m_extrasStale = false;
    const auto count = static_cast<std::size_t>(std::max(columns, 0));
    if (background.isDefault()) {
        // A blank cell is all zero bytes: clearing a recycled line on every line feed is then
        // one memset.
        static_assert(std::is_trivially_copyable_v<TerminalCell>);
        // The m_dirty bound describes the cells at their old width, so it is used only when the
        // width is unchanged; otherwise the whole line is cleared.
        const std::size_t dirty = m_cells.size() == count ? std::min(static_cast<std::size_t>(m_dirty), count) : count;
        m_cells.resize(count);
        std::memset(static_cast<void*>(m_cells.data()), 0, dirty * sizeof(TerminalCell));
        m_dirty = 0;
    } else {
        m_cells.assign(count, TerminalCell::blank(background));
        m_dirty = static_cast<int>(count);
    }
}

// Growing keeps m_dirty, since the added cells are blank with the default background. Shrinking
// lowers it to the new width, and also ends the soft wrap because the text that reached the margin
// has been cut off.
void TerminalLine::resize(int columns)
{
    columns = std::max(columns, 0);
    const int old = this->columns();
    if (columns == old)
        return;
    m_cells.resize(static_cast<std::size_t>(columns), TerminalCell::blank());
    m_dirty = std::min(m_dirty, columns);
    // The styles hold either nothing or one entry per cell, and style() indexes them by column
    // without checking their size.
    if (m_extras && !m_extras->styles.empty())
        m_extras->styles.resize(static_cast<std::size_t>(columns));
    // Only the new last cell can have lost its partner. Going from 80 to 40 columns with a wide
    // character at 39 and 40 leaves its head at 39, which is blanked here.
    if (columns < old && columns > 0)
        clearPartialWide(columns - 1);
    if (columns < old)
        m_wrapped = false;
}

// Blanks a double-width character whose other half is missing at `column`.
void TerminalLine::clearPartialWide(int column)
{
    const int n = columns();
    if (column < 0 || column >= n)
        return;
    TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    if (cell.has(TerminalAttribute::WideTail)
        && (column == 0 || !m_cells[static_cast<std::size_t>(column - 1)].has(TerminalAttribute::Wide)))
        cell = TerminalCell::blank(cell.background);
    else if (cell.has(TerminalAttribute::Wide)
             && (column + 1 >= n || !m_cells[static_cast<std::size_t>(column + 1)].has(TerminalAttribute::WideTail)))
        cell = TerminalCell::blank(cell.background);
}

// After cells were moved or copied in up to `column` (exclusive) or from it: blanks a
// double-width character split by the boundary between `column - 1` and `column`.
void TerminalLine::repairBoundary(int column)
{
    const int n = columns();
    if (column < 0 || column > n || n == 0)
        return;
    TerminalCell* before = column > 0 ? &m_cells[static_cast<std::size_t>(column - 1)] : nullptr;
    TerminalCell* after = column < n ? &m_cells[static_cast<std::size_t>(column)] : nullptr;
    const bool head = before && before->has(TerminalAttribute::Wide);
    const bool tail = after && after->has(TerminalAttribute::WideTail);
    if (head && !tail)
        *before = TerminalCell::blank(before->background);
    if (tail && !head)
        *after = TerminalCell::blank(after->background);
}

// Only the two end cells are looked at, because a pair lying wholly inside the run is overwritten
// in full. The caller must pass a run that fits in the line, as the columns are not checked here.
void TerminalLine::blankWideNeighboursOfRun(int column, int count)
{
    blankWideNeighbours(column);
    blankWideNeighbours(column + count - 1);
}

// Before `column` is overwritten: blanks the other half of a double-width character that
// `column` is part of.
void TerminalLine::blankWideNeighbours(int column)
{
    const int n = columns();
    TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    if (cell.has(TerminalAttribute::WideTail) && column > 0) {
        TerminalCell& head = m_cells[static_cast<std::size_t>(column - 1)];
        head = TerminalCell::blank(head.background);
    } else if (cell.has(TerminalAttribute::Wide) && column + 1 < n) {
        TerminalCell& tail = m_cells[static_cast<std::size_t>(column + 1)];
        tail = TerminalCell::blank(tail.background);
    }
}

void TerminalLine::putCharacter(int column, const char32_t* codepoints, int count, int width, const TerminalCell& pen)
{
    const int n = columns();
    if (column < 0 || column >= n || count < 1)
        return;
    // A double-width character with no room for its tail is stored as a narrow one: in an
    // 80-column line, width 2 at column 79 becomes width 1. Wrapping it to the next line first is
    // up to the caller.
    if (width != 2 || column + 1 >= n)
        width = 1;

    blankWideNeighbours(column);
    if (width == 2)
        blankWideNeighbours(column + 1);

    // Only the pen's PenMask bits are taken over; what describes the character itself, Combined,
    // Wide or WideTail, is added below.
    const std::uint16_t penAttributes = pen.attributes() & TerminalAttribute::PenMask;
    std::uint16_t attributes = penAttributes;
    std::uint32_t character;
    if (count == 1) {
        character = codepoints[0];
        if (character == 0 || character > 0x10FFFF)
            character = replacementCharacter;
    } else {
        // This may compact the table and renumber other cells. The number returned is taken after
        // that, so it fits the table as it now stands.
        character = internCombined(codepoints, count);
        attributes |= TerminalAttribute::Combined;
    }
    if (width == 2)
        attributes |= TerminalAttribute::Wide;
    m_dirty = std::max(m_dirty, column + width);
    TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    cell.packed = TerminalCell::pack(character, attributes);
    cell.foreground = pen.foreground;
    cell.background = pen.background;

    if (width == 2) {
        TerminalCell& tail = m_cells[static_cast<std::size_t>(column + 1)];
        tail.packed = TerminalCell::pack(0, penAttributes | TerminalAttribute::WideTail);
        tail.foreground = pen.foreground;
        tail.background = pen.background;
    }
}

// Clearing keeps the vectors' memory for reuse. Numbers for combined characters come from
// internCombined(), which passes through here first, so a stale table is emptied before a new
// number is given out and code that follows such a number can use m_extras directly.
inline TerminalLine::Extras& TerminalLine::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    else if (m_extrasStale) {
        m_extras->clusters.clear();
        m_extras->codepoints.clear();
    }
    m_extrasStale = false;
    return *m_extras;
}

// With 80 columns the limits are 160 clusters or 2560 code points; below both, nothing happens. At
// most one cluster per cell survives, so after compacting such a line at least 80 more must be
// added before the cluster limit is met again.
void TerminalLine::compactCombined()
{
    // A program that keeps rewriting combined characters on one line would grow the table
    // without bound; drop the entries no cell refers to any more. A cell holds at most
    // maximumCluster code points, so past twice that per cell most of them are unreferenced.
    Extras& extras = *m_extras;
    if (extras.clusters.size() < std::max<std::size_t>(clustersKeptWhole, 2 * m_cells.size())
        && extras.codepoints.size() < std::max<std::size_t>(codepointsKeptWhole, 2 * maximumCluster * m_cells.size()))
        return;
    std::vector<Extras::Cluster> clusters;
    std::vector<char32_t> codepoints;
    // Maps an old table index to the new 1-based number, with UINT32_MAX for a cluster not yet
    // carried over. Cells that share a cluster therefore still share it afterwards, and it is
    // copied once.
    std::vector<std::uint32_t> remap(extras.clusters.size(), UINT32_MAX);
    for (TerminalCell& cell : m_cells) {
        if (!cell.has(TerminalAttribute::Combined))
            continue;
        std::uint32_t& index = remap[cell.character() - 1];
        if (index == UINT32_MAX) {
            const Extras::Cluster cluster = extras.clusters[cell.character() - 1];
            clusters.push_back({static_cast<std::uint32_t>(codepoints.size()), cluster.length});
            codepoints.insert(codepoints.end(), extras.codepoints.begin() + cluster.start,
                              extras.codepoints.begin() + cluster.start + cluster.length);
            // Taken after the push, the size is already index + 1: the first cluster kept gets
            // number 1, leaving 0 to mean blank.
            index = static_cast<std::uint32_t>(clusters.size());
        }
        cell.setCharacter(index);
    }
    extras.clusters = std::move(clusters);
    extras.codepoints = std::move(codepoints);
}

// Returns the new cluster's index plus 1, ready to be stored in a cell. The code points passed in
// must not lie in this line's own table, because compaction or growth can move that memory while
// they are being read.
std::uint32_t TerminalLine::internCombined(const char32_t* codepoints, int count)
{
    Extras& extras = this->extras();
    // Tables this small are never compacted: most lines need not ask compactCombined().
    if (extras.clusters.size() >= clustersKeptWhole || extras.codepoints.size() >= codepointsKeptWhole)
        compactCombined();
    const auto start = static_cast<std::uint32_t>(extras.codepoints.size());
    for (int i = 0; i < count; ++i) {
        const char32_t c = codepoints[i];
        extras.codepoints.push_back(c == 0 || c > 0x10FFFF ? replacementCharacter : c);
    }
    extras.clusters.push_back({start, static_cast<std::uint32_t>(count)});
    return static_cast<std::uint32_t>(extras.clusters.size());
}

// The cells must already hold their character, since a later write replaces the attributes and
// with them the Styled bit set here. A width reaching past the last column is cut to the line.
void TerminalLine::setStyle(int column, int width, const TerminalCellStyle& style)
{
    if (style.isPlain() || column < 0 || column >= columns())
        return;
    extras();
    if (m_extras->styles.size() != m_cells.size())
        m_extras->styles.resize(m_cells.size());
    for (int i = column; i < std::min(column + width, columns()); ++i) {
        m_extras->styles[static_cast<std::size_t>(i)] = style;
        TerminalCell& cell = m_cells[static_cast<std::size_t>(i)];
        cell.setAttributes(cell.attributes() | TerminalAttribute::Styled);
    }
}

bool TerminalLine::appendToCell(int column, char32_t mark)
{
    if (column < 0 || column >= columns() || mark == 0 || mark > 0x10FFFF)
        return false;
    TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    if (cell.character() == 0 || cell.isWideTail())
        return false;
    if (cell.has(TerminalAttribute::Combined)) {
        Extras& extras = *m_extras;
        const Extras::Cluster cluster = extras.clusters[cell.character() - 1];
        // A full cluster drops the mark but still returns true, because the result tells whether
        // the cell holds a character, not whether the mark was added.
        if (static_cast<int>(cluster.length) >= maximumCluster)
            return true;
        // A cluster can grow in place only at the end of the code points. With clusters at {0, 2}
        // and {2, 2}, a mark for the first one moves it to {4, 3}; its old two entries stay unused
        // until a compaction.
        if (cluster.start + cluster.length != extras.codepoints.size()) {
            // Not the last cluster of the table: it moves to the end to grow there.
            char32_t copy[maximumCluster];
            // The copy is made first because compaction replaces the code points and their
            // positions. The buffer is large enough, as longer clusters have returned above.
            std::copy_n(extras.codepoints.begin() + cluster.start, cluster.length, copy);
            compactCombined();
            const std::uint32_t index = m_cells[static_cast<std::size_t>(column)].character() - 1; // compaction renumbers
            extras.clusters[index].start = static_cast<std::uint32_t>(extras.codepoints.size());
            extras.codepoints.insert(extras.codepoints.end(), copy, copy + cluster.length);
            extras.codepoints.push_back(mark);
            ++extras.clusters[index].length;
            return true;
        }
        extras.codepoints.push_back(mark);
        ++extras.clusters[cell.character() - 1].length;
        return true;
    }
    const char32_t pair[] = {static_cast<char32_t>(cell.character()), mark};
    const std::uint32_t index = internCombined(pair, 2);
    TerminalCell& again = m_cells[static_cast<std::size_t>(column)]; // interning may compact the table
    again.setCharacter(index);
    again.setAttributes(again.attributes() | TerminalAttribute::Combined);
    return true;
}

// Both ends are clamped, and an empty range changes nothing, not even the wrap flag. The checks
// for cut characters come before the fill, which would wipe the attributes they read.
void TerminalLine::erase(int from, int to, TerminalColor background)
{
    const int n = columns();
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    if (from == to)
        return;
    // A double-width character cut by either edge loses its half outside the range too.
    if (m_cells[static_cast<std::size_t>(from)].has(TerminalAttribute::WideTail))
        blankWideNeighbours(from);
    if (to < n && m_cells[static_cast<std::size_t>(to)].has(TerminalAttribute::WideTail)) {
        TerminalCell& tail = m_cells[static_cast<std::size_t>(to)];
        tail = TerminalCell::blank(tail.background);
    }
    if (background.isDefault()) {
        // The cells from m_dirty on are blank already: a full-screen program that erases the
        // rest of each line it redraws clears only what it wrote there before.
        const int written = std::min(to, m_dirty);
        if (from < written)
            std::fill(m_cells.begin() + from, m_cells.begin() + written, TerminalCell::blank());
        // The bound drops only when the erased range reaches it. With m_dirty at 50, erasing [20,
        // 80) clears 20 to 49 and lowers it to 20, while erasing [20, 40) leaves it at 50 because
        // 40 to 49 may still be written.
        if (from < m_dirty && to >= m_dirty)
            m_dirty = from;
    } else {
        m_dirty = std::max(m_dirty, to);
        std::fill(m_cells.begin() + from, m_cells.begin() + to, TerminalCell::blank(background));
    }
    if (to == n)
        m_wrapped = false;
    // With the whole line blank no cell refers to the table or the styles, so their memory is
    // given back.
    if (from == 0 && to == n) {
        m_extras.reset();
        m_extrasStale = false;
    }
}

// The cells left behind keep their contents; blanking them is up to the caller. Combined numbers
// stay valid because the table is the same. A range that does not fit is refused whole, not cut.
void TerminalLine::moveCells(int from, int to, int count)
{
    const int n = columns();
    if (count <= 0 || from < 0 || to < 0 || from + count > n || to + count > n || from == to)
        return;
    m_dirty = std::max(m_dirty, to + count);
    const auto first = m_cells.begin() + from;
    // The ranges may overlap, so a move to the left copies from the front and a move to the right
    // from the back; the other order would overwrite cells before they were read.
    if (to < from)
        std::copy(first, first + count, m_cells.begin() + to);
    else
        std::copy_backward(first, first + count, m_cells.begin() + to + count);
    if (m_extras && !m_extras->styles.empty()) {
        const auto styles = m_extras->styles.begin();
        if (to < from)
            std::copy(styles + from, styles + from + count, styles + to);
        else
            std::copy_backward(styles + from, styles + from + count, styles + to + count);
    }
    repairBoundary(to);
    repairBoundary(to + count);
}

// Unlike a move within the line, a count that is too large is cut to what both lines can hold.
void TerminalLine::copyCells(const TerminalLine& source, int from, int to, int count)
{
    if (&source == this) {
        moveCells(from, to, count);
        return;
    }
    count = std::min({count, source.columns() - from, columns() - to});
    if (count <= 0 || from < 0 || to < 0)
        return;
    m_dirty = std::max(m_dirty, to + count);
    for (int i = 0; i < count; ++i) {
        TerminalCell cell = source.m_cells[static_cast<std::size_t>(from + i)];
        if (cell.has(TerminalAttribute::Combined)) {
            const Extras::Cluster cluster = source.m_extras->clusters[cell.character() - 1];
            // The number means something only in the source's table, so the code points are
            // entered in this line's table and the copied cell gets the new number. Compaction on
            // the way is harmless: cells already copied are renumbered with the rest.
            cell.setCharacter(internCombined(source.m_extras->codepoints.data() + cluster.start, static_cast<int>(cluster.length)));
        }
        m_cells[static_cast<std::size_t>(to + i)] = cell;
        if (cell.has(TerminalAttribute::Styled)) {
            extras();
            if (m_extras->styles.empty())
                m_extras->styles.resize(m_cells.size());
            m_extras->styles[static_cast<std::size_t>(to + i)] = source.m_extras->styles[static_cast<std::size_t>(from + i)];
        }
    }
    // The range may have cut a double-width character in the source or in the cells overwritten
    // here, so both edges are checked once all cells are in place.
    repairBoundary(to);
    repairBoundary(to + count);
}

bool TerminalLine::hasContentAt(int column) const
{
    if (column < 0 || column >= columns())
        return false;
    const TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    // A tail stores character 0 like a blank, so its attribute has to be asked for as well.
    return cell.character() != 0 || cell.has(TerminalAttribute::WideTail);
}

// Stricter than having no characters: a cell erased to a coloured background, or one with any
// attribute set, makes the line not blank. The foreground is not looked at.
bool TerminalLine::isBlank() const
{
    return std::all_of(m_cells.begin(), m_cells.end(), [](const TerminalCell& cell) {
        return cell.packed == 0 && cell.background.isDefault();
    });
}

std::u32string TerminalLine::characters(int column) const
{
    if (column < 0 || column >= columns())
        return {};
    const TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
    if (cell.character() == 0 || cell.has(TerminalAttribute::WideTail))
        return {};
    if (cell.has(TerminalAttribute::Combined)) {
        const Extras::Cluster cluster = m_extras->clusters[cell.character() - 1];
        return std::u32string(m_extras->codepoints.data() + cluster.start, cluster.length);
    }
    return std::u32string(1, static_cast<char32_t>(cell.character()));
}

QString TerminalLine::text(Trailing trailing) const
{
    return text(0, columns(), trailing);
}

// A wide character whose head is in the range is given whole even if its tail is outside; a range
// starting on a tail leaves it out.
QString TerminalLine::text(int from, int to, Trailing trailing, std::vector<int>* columnOfUnit) const
{
    from = std::clamp(from, 0, columns());
    to = std::clamp(to, from, columns());
    QString result;
    result.reserve(to - from);
    if (columnOfUnit)
        columnOfUnit->clear();
    for (int column = from; column < to; ++column) {
        const TerminalCell& cell = m_cells[static_cast<std::size_t>(column)];
        if (cell.has(TerminalAttribute::WideTail))
            continue;
        const qsizetype before = result.size();
        if (cell.character() == 0)
            result.append(QLatin1Char(' '));
        else if (cell.has(TerminalAttribute::Combined)) {
            const Extras::Cluster cluster = m_extras->clusters[cell.character() - 1];
            for (std::uint32_t i = 0; i < cluster.length; ++i)
                appendCodepoint(result, m_extras->codepoints[cluster.start + i]);
        }
        else
            appendCodepoint(result, cell.character());
        // Each unit the cell added gets its column, so "e" + U+0301 at column 5 adds 5 twice, and
        // the vector stays as long as the text.
        if (columnOfUnit)
            columnOfUnit->insert(columnOfUnit->end(), static_cast<std::size_t>(result.size() - before), column);
    }
    // Spaces the program wrote are trimmed just like blanks, as both are U+0020 by now. The column
    // list is cut to the same length to keep it parallel.
    if (trailing == Trailing::Trim) {
        qsizetype end = result.size();
        while (end > 0 && result.at(end - 1) == QLatin1Char(' '))
            --end;
        result.truncate(end);
        if (columnOfUnit)
            columnOfUnit->resize(static_cast<std::size_t>(end));
    }
    return result;
}

// Counts capacities, not sizes, so memory kept for reuse after a reset is included.
std::size_t TerminalLine::heapUsage() const
{
    std::size_t bytes = m_cells.capacity() * sizeof(TerminalCell);
    if (m_extras) {
        bytes += sizeof(Extras) + m_extras->clusters.capacity() * sizeof(Extras::Cluster)
            + m_extras->codepoints.capacity() * sizeof(char32_t) + m_extras->styles.capacity() * sizeof(TerminalCellStyle);
    }
    return bytes;
}
