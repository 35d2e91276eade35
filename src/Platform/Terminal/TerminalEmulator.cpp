#include "Platform/Terminal/TerminalEmulator.h"

#include "Platform/Terminal/TerminalCharacterWidth.h"
#include "Platform/Terminal/TerminalEmulatorListener.h"
#include "Platform/Terminal/TerminalSixelDecoder.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr int maximumColumns = 4096;
constexpr int maximumRows = 2048;
constexpr int maximumColorAnswers = 256;
constexpr int maximumCapabilityAnswers = 256;

// The DEC special graphics set for 0x5F..0x7E (line drawing and a few symbols).
constexpr char16_t decSpecialGraphics[] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,
    0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// The control byte xterm sends for Ctrl plus this character, if any.
std::optional<char> controlByte(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c & 0x1F);
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c & 0x1F);
    switch (c) {
    case ' ': case '@': case '2': return '\x00';
    case '[': case '3': return '\x1b';
    case '\\': case '4': return '\x1c';
    case ']': case '5': return '\x1d';
    case '^': case '6': return '\x1e';
    case '_': case '/': case '7': return '\x1f';
    case '?': case '8': return '\x7f';
    default: return std::nullopt;
    }
}

QByteArray utf8(char32_t c)
{
    return QString::fromUcs4(&c, 1).toUtf8();
}

QByteArray colorReplyValue(TerminalRgb color)
{
    char text[32];
    std::snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", color.red * 257, color.green * 257, color.blue * 257);
    return QByteArray(text);
}

// A decimal number of 1 to 5 digits, else -1.
int parseNumber(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 5)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QString sanitizedTitle(const QByteArray& bytes)
{
    QString title = QString::fromUtf8(bytes);
    title.removeIf([](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
    return title;
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// DA1: a VT220-class terminal with sixel graphics and ANSI colour.
const QByteArray primaryDeviceAttributes = QByteArrayLiteral("\x1b[?62;4;22c");

// XTVERSION's answer: the application's name and version, as "XTerm(379)" is xterm's.
QByteArray versionText()
{
    QByteArray version = QCoreApplication::applicationVersion().toUtf8();
    version.removeIf([](char c) { return c < 0x20 || c > 0x7E; });
    return version.isEmpty() ? QByteArray("Quillora") : "Quillora(" + version + ')';
}

} // namespace

TerminalEmulator::TerminalEmulator(int columns, int rows, int historyLimit)
    : m_columns(std::clamp(columns, 1, maximumColumns))
    , m_rows(std::clamp(rows, 1, maximumRows))
{
    m_primary = std::make_unique<TerminalBuffer>(m_rows, m_columns, historyLimit, true, &m_nextLineId);
    m_alternate = std::make_unique<TerminalBuffer>(m_rows, m_columns, 0, false, &m_nextLineId);
    m_active = m_primary.get();
    m_damage.rows.assign(static_cast<std::size_t>(m_rows), 0);
    m_bottom = m_rows - 1;
    m_right = m_columns - 1;
    resetTabStops();
}

TerminalEmulator::~TerminalEmulator() = default;

void TerminalEmulator::feed(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    m_parser.parseWith(data, size, *this);
    noteCursorDamage();
}

void TerminalEmulator::reply(const QByteArray& bytes)
{
    if (m_listener && !bytes.isEmpty())
        m_listener->terminalReply(bytes);
}

// --- Size and history ---

void TerminalEmulator::resize(int columns, int rows)
{
    columns = std::clamp(columns, 1, maximumColumns);
    rows = std::clamp(rows, 1, maximumRows);
    if (columns == m_columns && rows == m_rows)
        return;
    forgetCachedRow();
    const bool alternate = isAlternateScreenActive();
    // The primary screen's cursor is the live one, or behind the alternate screen the one
    // leaving it will restore.
    ScreenPoint& primaryCursor = alternate ? m_saved[0].at : m_cursor;
    if (columns != m_columns) {
        // A new width rewraps the primary screen and its history; the alternate screen (a
        // full-screen program redraws it) is cut or padded.
        const ScreenPoint at = m_primary->reflow(rows, columns, primaryCursor);
        if (!alternate)
            m_saved[0].at.row += at.row - primaryCursor.row;
        primaryCursor = at;
        const int delta = m_alternate->resize(rows, columns, alternate ? m_cursor.row : rows - 1);
        if (alternate) {
            m_cursor.row += delta;
            m_saved[1].at.row += delta;
        }
    } else {
        TerminalBuffer* other = alternate ? m_primary.get() : m_alternate.get();
        const int delta = m_active->resize(rows, columns, m_cursor.row);
        SavedCursor& otherSaved = m_saved[alternate ? 0 : 1];
        const int otherDelta = other->resize(rows, columns, alternate ? otherSaved.at.row : rows - 1);
        if (alternate)
            otherSaved.at.row += otherDelta;
        m_saved[alternate ? 1 : 0].at.row += delta;
        m_cursor.row += delta;
    }
    m_rows = rows;
    m_columns = columns;
    m_cursor.row = std::clamp(m_cursor.row, 0, m_rows - 1);
    m_cursor.column = std::clamp(m_cursor.column, 0, m_columns - 1);
    m_pendingWrap = false;
    // xterm resets the margins on a resize; the saved cursors must fit the new screen whatever
    // later restores them.
    m_top = 0;
    m_bottom = m_rows - 1;
    m_left = 0;
    m_right = m_columns - 1;
    noteMargins();
    clampSavedCursors();
    const std::size_t oldColumns = m_tabStops.size();
    m_tabStops.resize(static_cast<std::size_t>(m_columns), 0);
    for (std::size_t column = oldColumns; column < m_tabStops.size(); ++column)
        m_tabStops[column] = column % 8 == 0 ? 1 : 0;
    m_damage.rows.assign(static_cast<std::size_t>(m_rows), 0);
    damageAll();
}

void TerminalEmulator::clampSavedCursors()
{
    for (SavedCursor& saved : m_saved) {
        saved.at.row = std::clamp(saved.at.row, 0, m_rows - 1);
        saved.at.column = std::clamp(saved.at.column, 0, m_columns - 1);
        saved.pendingWrap = false;
    }
}

void TerminalEmulator::setHistoryLimit(int lines)
{
    forgetCachedRow();
    const int before = m_primary->historySize();
    m_primary->setHistoryLimit(lines);
    if (m_primary->historySize() != before)
        damageAll();
}

void TerminalEmulator::clearHistory()
{
    forgetCachedRow();
    m_primary->clearHistory();
    damageAll();
}

// --- Text ---

QString TerminalEmulator::textBetween(BufferPoint start, BufferPoint end) const
{
    const TerminalBuffer& buffer = *m_active;
    if (end < start)
        std::swap(start, end);
    start.line = std::max(start.line, 0);
    if (start.line >= buffer.lineCount())
        return {};
    if (end.line >= buffer.lineCount())
        end = {buffer.lineCount() - 1, buffer.bufferLine(buffer.lineCount() - 1).columns()};

    QString text;
    for (int line = start.line; line <= end.line; ++line) {
        const TerminalLine& row = buffer.bufferLine(line);
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? end.column : row.columns();
        const bool continues = row.isWrapped() && line < end.line;
        text += row.text(from, to, continues ? TerminalLine::Trailing::Keep : TerminalLine::Trailing::Trim);
        if (line < end.line && !continues)
            text += QLatin1Char('\n');
    }
    return text;
}

QString TerminalEmulator::bufferText() const
{
    const TerminalBuffer& buffer = *m_active;
    QString text;
    for (int line = 0; line < buffer.lineCount(); ++line) {
        if (line > 0)
            text += QLatin1Char('\n');
        text += buffer.bufferLine(line).text(TerminalLine::Trailing::Trim);
    }
    return text;
}

// --- Damage ---

TerminalDamage TerminalEmulator::takeDamage()
{
    TerminalDamage damage = std::move(m_damage);
    m_damage = TerminalDamage();
    m_damage.rows.assign(static_cast<std::size_t>(m_rows), 0);
    damage.rows.resize(static_cast<std::size_t>(m_rows), 0);
    m_hasDamage = false;
    forgetCachedRow(); // its row must be marked damaged again on the next write
    return damage;
}

void TerminalEmulator::damageRows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, m_rows);
    for (int row = first; row < last; ++row)
        m_damage.rows[static_cast<std::size_t>(row)] = 1;
    m_hasDamage = true;
}

void TerminalEmulator::damageAll()
{
    m_damage.full = true;
    m_hasDamage = true;
}

void TerminalEmulator::noteCursorDamage()
{
    if (m_cursor != m_shownCursor || m_cursorVisible != m_shownCursorVisible) {
        m_shownCursor = m_cursor;
        m_shownCursorVisible = m_cursorVisible;
        m_damage.cursor = true;
        m_hasDamage = true;
    }
}

// --- Printing ---

[[gnu::always_inline]] inline TerminalLine& TerminalEmulator::lineForWriting(int row)
{
    if (row != m_cachedRow) {
        m_cachedRow = row;
        m_cachedLine = &m_active->screenLine(row);
        m_damage.rows[static_cast<std::size_t>(row)] = 1;
        m_hasDamage = true;
    }
    return *m_cachedLine;
}

inline int TerminalEmulator::leftEdge() const
{
    return m_cursor.column >= m_left && m_cursor.column <= m_right ? m_left : 0;
}

inline int TerminalEmulator::rightEdge() const
{
    return m_cursor.column <= m_right ? m_right + 1 : m_columns;
}

// The text reached the right margin: the line continues on the next one.
void TerminalEmulator::wrapToNextLine()
{
    m_pendingWrap = false;
    if (m_left == 0 && m_right == m_columns - 1)
        m_active->screenLine(m_cursor.row).setWrapped(true);
    const int left = leftEdge();
    lineFeed();
    m_cursor.column = left;
}

// A character printed after the last column: on the next line with autowrap, else over the last
// column again.
inline void TerminalEmulator::carryPendingWrap()
{
    if (!m_pendingWrap)
        return;
    if (m_autoWrap)
        wrapToNextLine();
    else
        m_pendingWrap = false;
}

[[gnu::always_inline]] inline void TerminalEmulator::printAscii(const char* text, std::size_t size)
{
    const int right = rightEdge();
    const int room = right - m_cursor.column;
    if (room > 0 && size <= static_cast<std::size_t>(room) && !m_pendingWrap && m_charsets[static_cast<std::size_t>(m_shiftedSet)] == 'B'
        && m_singleShift < 0 && !m_insertMode && m_penStyle.isPlain() && !m_images.hasTextReplacedImages()) {
        // Plain text that fits before the margin (or ends on it, leaving a wrap pending), most
        // of all output: what printAsciiSlowly() does, in one step.
        m_lastPrinted = static_cast<unsigned char>(text[size - 1]);
        m_lastPrintedWidth = 1;
        lineForWriting(m_cursor.row).putNarrowCharacters(m_cursor.column, text, static_cast<int>(size), m_pen);
        placeCursorAfterText(m_cursor.column + static_cast<int>(size), right);
        return;
    }
    printAsciiSlowly(text, size);
}

void TerminalEmulator::printAsciiSlowly(const char* text, std::size_t size)
{
    if (m_charsets[static_cast<std::size_t>(m_shiftedSet)] != 'B' || m_singleShift >= 0 || m_insertMode || !m_penStyle.isPlain()) {
        for (std::size_t i = 0; i < size; ++i)
            printCharacter(static_cast<unsigned char>(text[i]));
        return;
    }
    m_lastPrinted = static_cast<unsigned char>(text[size - 1]);
    m_lastPrintedWidth = 1;
    while (size > 0) {
        carryPendingWrap();
        const int right = rightEdge();
        TerminalLine& line = lineForWriting(m_cursor.row);
        int column = m_cursor.column;
        const int firstColumn = column;
        if (!m_autoWrap && right - column > 0 && static_cast<int>(size) > right - column) {
            // Without autowrap the text that does not fit overwrites the last column: what
            // fits before it is written, then the last character of the run lands there.
            const int keep = right - column - 1;
            line.putNarrowCharacters(column, text, keep, m_pen);
            column += keep;
            text += size - 1;
            size = 1;
        }
        const int room = right - column;
        const int count = static_cast<int>(std::min<std::size_t>(size, static_cast<std::size_t>(std::max(room, 0))));
        line.putNarrowCharacters(column, text, count, m_pen);
        column += count;
        text += count;
        size -= static_cast<std::size_t>(count);
        if (m_images.hasTextReplacedImages())
            textOverImages(m_cursor.row, firstColumn, column);
        placeCursorAfterText(column, right);
        if (count == 0 && size > 0) {
            // No room at all (the cursor sits past a margin it cannot wrap from).
            m_pendingWrap = true;
            if (!m_autoWrap)
                break;
        }
    }
}

namespace {

// The characters of a run of UTF-8 text with their widths, for TerminalLine::putCharacters().
struct Utf8Characters {
    const unsigned char* p;
    const unsigned char* end;
    // The character peek() gave last, and the last one taken.
    int length = 0;
    char32_t peeked = 0;
    int peekedWidth = 0;
    char32_t taken = 0;
    int takenWidth = 0;

    [[gnu::always_inline]] bool peek(char32_t& character, int& width)
    {
        if (p == end)
            return false;
        length = TerminalParser::decodePrintable(p, end, character);
        if (length == 0)
            return false;
        width = TerminalCharacterWidth::of(character);
        peeked = character;
        peekedWidth = width;
        return true;
    }
    [[gnu::always_inline]] void take()
    {
        p += length;
        taken = peeked;
        takenWidth = peekedWidth;
    }
};

} // namespace

// Printable text, decoded as it goes onto the line: what printCharacter() does for each
// character, with the checks that do not change along a run (character set, insert mode, pen
// style, right edge, line) made once.
const unsigned char* TerminalEmulator::printUtf8(const unsigned char* p, const unsigned char* const end)
{
    // A character set, insert mode or a styled pen: character by character, through
    // printAscii() and printCharacter().
    if (m_charsets[static_cast<std::size_t>(m_shiftedSet)] != 'B' || m_singleShift >= 0 || m_insertMode || !m_penStyle.isPlain())
        return TerminalParser::Handler::printUtf8(p, end);
    Utf8Characters text{p, end};
    char32_t character;
    int width;
    while (text.peek(character, width)) {
        if (width == 0) {
            // What printCharacter() does with it, without asking for its width again: the
            // character set and single shift are known to be plain here.
            text.take();
            if (character >= 0x300)
                combineWithPrevious(character);
            m_lastPrinted = 0;
            m_lastPrintedWidth = 0;
            continue;
        }
        carryPendingWrap();
        const int right = rightEdge();
        const int column = m_cursor.column;
        if (column + width > right) {
            // A wide character at the edge: wrapped or moved back as printGlyph() does it.
            text.take();
            printGlyph(character, width);
            continue;
        }
        // Characters go in until one does not fit or has no width.
        const int after = lineForWriting(m_cursor.row).putCharacters(column, right, m_pen, text);
        m_lastPrinted = text.taken;
        m_lastPrintedWidth = text.takenWidth;
        if (m_images.hasTextReplacedImages())
            textOverImages(m_cursor.row, column, after);
        placeCursorAfterText(after, right);
        if (after >= right)
            continue;
        // The emoji presentation selector (EF B8 8F) after a narrow character this run just
        // wrote, with room for it to grow (the cursor is before the edge): what
        // widenForEmojiPresentation() does, with what it would look up (the cell, its pen and
        // style, the cursor) known already.
        constexpr char32_t emojiPresentationSelector = 0xFE0F;
        if (after > column && text.takenWidth == 1 && text.end - text.p >= 3 && text.p[0] == 0xEF && text.p[1] == 0xB8
            && text.p[2] == 0x8F && TerminalCharacterWidth::widensWithEmojiPresentation(text.taken)) {
            const char32_t pair[2] = {text.taken, emojiPresentationSelector};
            text.p += 3;
            lineForWriting(m_cursor.row).putCharacter(after - 1, pair, 2, 2, m_pen);
            m_lastPrinted = 0;
            m_lastPrintedWidth = 0;
            placeCursorAfterText(after + 1, right);
        }
    }
    return text.p;
}

char32_t TerminalEmulator::translate(char32_t character)
{
    const int set = m_singleShift >= 0 ? m_singleShift : m_shiftedSet;
    m_singleShift = -1;
    const char charset = m_charsets[static_cast<std::size_t>(set)];
    if (charset == '0' && character >= 0x5F && character <= 0x7E)
        return decSpecialGraphics[character - 0x5F];
    if (charset == 'A' && character == '#')
        return 0x00A3;
    return character;
}

void TerminalEmulator::printCharacter(char32_t character)
{
    if (character < 0x7F)
        character = translate(character);
    else
        m_singleShift = -1;
    const int width = TerminalCharacterWidth::of(character);
    if (width == 0) {
        if (character >= 0x300)
            combineWithPrevious(character);
        // REP after a zero-width character repeats nothing.
        m_lastPrinted = 0;
        m_lastPrintedWidth = 0;
        return;
    }
    printGlyph(character, width);
}

void TerminalEmulator::printGlyph(char32_t character, int width)
{
    carryPendingWrap();
    int right = rightEdge();
    if (width == 2 && m_cursor.column + 2 > right) {
        if (right - leftEdge() < 2) {
            width = 1; // a screen one column wide
        } else if (m_autoWrap) {
            wrapToNextLine();
            right = rightEdge();
        } else {
            m_cursor.column = right - 2;
        }
    }
    if (m_insertMode)
        insertCharacters(width);
    TerminalLine& line = lineForWriting(m_cursor.row);
    line.putCharacter(m_cursor.column, &character, 1, width, m_pen);
    line.setStyle(m_cursor.column, width, m_penStyle);
    if (m_images.hasTextReplacedImages())
        textOverImages(m_cursor.row, m_cursor.column, m_cursor.column + width);
    m_lastPrinted = character;
    m_lastPrintedWidth = width;
    placeCursorAfterText(m_cursor.column + width, right);
}

// A zero-width character joins the character before the cursor.
void TerminalEmulator::combineWithPrevious(char32_t mark)
{
    int column = m_pendingWrap ? m_cursor.column : m_cursor.column - 1;
    if (column < 0)
        return;
    TerminalLine& line = lineForWriting(m_cursor.row);
    if (line.cell(column).isWideTail() && column > 0)
        --column;
    constexpr char32_t emojiPresentationSelector = 0xFE0F;
    if (mark == emojiPresentationSelector && widenForEmojiPresentation(line, column))
        return;
    line.appendToCell(column, mark);
}

// The emoji presentation selector after a narrow character that has an emoji form (U+2764 "❤",
// the keycap digits) asks for the emoji, which takes two cells: the character is written again
// two cells wide, with the selector, and the cursor moves past it. Without room for it before
// the right margin the character stays narrow.
bool TerminalEmulator::widenForEmojiPresentation(TerminalLine& line, int column)
{
    const TerminalCell cell = line.cell(column);
    if (m_pendingWrap || cell.has(TerminalAttribute::Wide | TerminalAttribute::WideTail)
        || cell.character() == 0)
        return false;
    // A single character (what the selector nearly always follows) needs no copy of a cluster.
    const bool single = !cell.has(TerminalAttribute::Combined);
    const char32_t base = single ? cell.character() : line.characters(column).front();
    if (!TerminalCharacterWidth::widensWithEmojiPresentation(base))
        return false;
    std::u32string combined;
    const char32_t pair[2] = {base, 0xFE0F};
    if (!single)
        combined = line.characters(column) + U'\uFE0F';
    const TerminalCellStyle style = line.style(column);
    line.putCharacter(column, single ? pair : combined.data(), single ? 2 : static_cast<int>(combined.size()), 2, cell);
    line.setStyle(column, 2, style);
    placeCursorAfterText(column + 2, rightEdge());
    return true;
}

// REP: the last printed character again, as xterm does it: only when the character printed
// last has width 1 or 2 (not after a zero-width one), and never more than the screen has cells
// left.
void TerminalEmulator::repeatLastCharacter(int count)
{
    if (m_lastPrinted == 0 || m_lastPrintedWidth < 1)
        return;
    const int cellsLeft = (m_rows - m_cursor.row - 1) * m_columns + (m_columns - m_cursor.column);
    count = std::min(count, std::max(cellsLeft, 1));
    const char32_t character = m_lastPrinted;
    const int width = m_lastPrintedWidth;
    for (int i = 0; i < count; ++i)
        printGlyph(character, width);
}

// --- Controls ---

inline void TerminalEmulator::execute(unsigned char control)
{
    // Line ends first: they are nearly every control a program sends.
    if (control == 0x0D) {
        carriageReturn();
        return;
    }
    if (control == 0x0A && !m_newLineMode) {
        lineFeed();
        return;
    }
    executeOther(control);
}

void TerminalEmulator::executeOther(unsigned char control)
{
    switch (control) {
    case 0x07:
        if (m_listener)
            m_listener->terminalBell();
        break;
    case 0x08:
        backspace();
        break;
    case 0x09:
        tab(1);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        lineFeed();
        if (m_newLineMode)
            carriageReturn();
        break;
    case 0x0D:
        carriageReturn();
        break;
    case 0x0E:
        m_shiftedSet = 1;
        break;
    case 0x0F:
        m_shiftedSet = 0;
        break;
    default:
        break;
    }
}

[[gnu::always_inline]] inline void TerminalEmulator::setCursor(int row, int column)
{
    m_cursor.row = std::clamp(row, 0, m_rows - 1);
    m_cursor.column = std::clamp(column, 0, m_columns - 1);
    m_pendingWrap = false;
}

[[gnu::always_inline]] inline void TerminalEmulator::moveCursorTo(int row, int column)
{
    if (m_originMode) {
        setCursor(std::clamp(row + m_top, m_top, m_bottom), std::clamp(column + m_left, m_left, m_right));
    } else {
        setCursor(row, column);
    }
}

bool TerminalEmulator::cursorInsideMargins() const
{
    return m_cursor.row >= m_top && m_cursor.row <= m_bottom && cursorInsideLeftRightMargins();
}


// At the bottom margin the region scrolls, but only with the cursor between the left and right
// margins; beside them the cursor stays where it is, as in xterm.
inline void TerminalEmulator::lineFeed()
{
    m_pendingWrap = false;
    if (m_cursor.row == m_rows - 1 && m_wholeScreenMargins) {
        // At the bottom of the whole screen, what streaming output is made of.
        forgetCachedRow();
        m_active->scrollScreenUp(m_pen.background);
        ++m_damage.scrolledLines;
        m_hasDamage = true;
        return;
    }
    if (m_cursor.row == m_bottom) {
        if (cursorInsideLeftRightMargins())
            scrollRegionUp(1);
    } else if (m_cursor.row < m_rows - 1) {
        ++m_cursor.row;
    }
}

void TerminalEmulator::reverseIndex()
{
    m_pendingWrap = false;
    if (m_cursor.row == m_top) {
        if (cursorInsideLeftRightMargins())
            scrollRegionDown(1);
    } else if (m_cursor.row > 0) {
        --m_cursor.row;
    }
}

inline void TerminalEmulator::carriageReturn()
{
    m_pendingWrap = false;
    m_cursor.column = m_cursor.column >= m_left ? m_left : 0;
}

void TerminalEmulator::backspace()
{
    m_pendingWrap = false;
    if (m_cursor.column > 0 && m_cursor.column != m_left)
        --m_cursor.column;
}

void TerminalEmulator::tab(int count)
{
    m_pendingWrap = false;
    const int last = m_cursor.column <= m_right ? m_right : m_columns - 1;
    if (count > 0) {
        while (count-- > 0 && m_cursor.column < last) {
            ++m_cursor.column;
            while (m_cursor.column < last && !m_tabStops[static_cast<std::size_t>(m_cursor.column)])
                ++m_cursor.column;
        }
    } else {
        // CBT goes back from tab stop to tab stop past the left margin, as in xterm.
        while (count++ < 0 && m_cursor.column > 0) {
            --m_cursor.column;
            while (m_cursor.column > 0 && !m_tabStops[static_cast<std::size_t>(m_cursor.column)])
                --m_cursor.column;
        }
    }
}

void TerminalEmulator::scrollRegionUp(int count, bool intoHistory)
{
    if (count <= 0)
        return;
    forgetCachedRow();
    const int bottom = m_bottom + 1;
    if (m_left == 0 && m_right == m_columns - 1) {
        m_active->scrollUp(m_top, bottom, count, m_pen.background, intoHistory);
        if (m_top == 0 && bottom == m_rows) {
            // A whole-screen scroll damages every row; counting it is enough.
            m_damage.scrolledLines += std::min(count, m_rows);
            m_hasDamage = true;
            return;
        }
    } else {
        m_active->scrollRectangle(m_top, bottom, m_left, m_right + 1, count, 0, m_pen.background);
    }
    damageRows(m_top, bottom);
}

void TerminalEmulator::scrollRegionDown(int count)
{
    if (count <= 0)
        return;
    forgetCachedRow();
    const int bottom = m_bottom + 1;
    if (m_left == 0 && m_right == m_columns - 1)
        m_active->scrollDown(m_top, bottom, count, m_pen.background);
    else
        m_active->scrollRectangle(m_top, bottom, m_left, m_right + 1, -count, 0, m_pen.background);
    damageRows(m_top, bottom);
}

// --- Editing ---

void TerminalEmulator::eraseInDisplay(int mode)
{
    m_pendingWrap = false;
    forgetCachedRow();
    switch (mode) {
    case 0:
        eraseInLine(0);
        m_active->erase(m_cursor.row + 1, m_rows, 0, m_columns, m_pen.background);
        damageRows(m_cursor.row, m_rows);
        for (int row = m_cursor.row + 1; row < m_rows && m_images.hasTextReplacedImages(); ++row)
            textOverImages(row, 0, m_columns);
        break;
    case 1:
        m_active->erase(0, m_cursor.row, 0, m_columns, m_pen.background);
        eraseInLine(1);
        damageRows(0, m_cursor.row + 1);
        for (int row = 0; row < m_cursor.row && m_images.hasTextReplacedImages(); ++row)
            textOverImages(row, 0, m_columns);
        break;
    case 2:
        m_active->erase(0, m_rows, 0, m_columns, m_pen.background);
        damageRows(0, m_rows);
        if (!m_images.placements().empty()) {
            // Images on the screen go with its text.
            std::vector<TerminalLineId> lines;
            for (int row = 0; row < m_rows; ++row)
                lines.push_back(m_active->screenLine(row).id());
            m_images.removePlacementsOn(lines);
        }
        break;
    case 3:
        clearHistory();
        break;
    default:
        break;
    }
}

void TerminalEmulator::eraseInLine(int mode)
{
    m_pendingWrap = false;
    const int row = m_cursor.row;
    const int first = mode == 0 ? m_cursor.column : 0;
    const int end = mode == 1 ? m_cursor.column + 1 : m_columns;
    switch (mode) {
    case 0:
    case 1:
    case 2: m_active->erase(row, row + 1, first, end, m_pen.background); break;
    default: return;
    }
    damageRows(row, row + 1);
    if (m_images.hasTextReplacedImages())
        textOverImages(row, first, end);
}

// ICH and DCH work on any row; only the left and right margins limit them (they do nothing
// with the cursor beside the margins), as in xterm.
void TerminalEmulator::insertCharacters(int count)
{
    if (!cursorInsideLeftRightMargins())
        return;
    m_active->scrollRectangle(m_cursor.row, m_cursor.row + 1, m_cursor.column, m_right + 1, 0, -count, m_pen.background);
    damageRows(m_cursor.row, m_cursor.row + 1);
}

void TerminalEmulator::deleteCharacters(int count)
{
    m_pendingWrap = false;
    if (!cursorInsideLeftRightMargins())
        return;
    m_active->scrollRectangle(m_cursor.row, m_cursor.row + 1, m_cursor.column, m_right + 1, 0, count, m_pen.background);
    damageRows(m_cursor.row, m_cursor.row + 1);
}

void TerminalEmulator::eraseCharacters(int count)
{
    m_pendingWrap = false;
    const int row = m_cursor.row;
    m_active->erase(row, row + 1, m_cursor.column, std::min(m_columns, m_cursor.column + count), m_pen.background);
    damageRows(row, row + 1);
    if (m_images.hasTextReplacedImages())
        textOverImages(row, m_cursor.column, std::min(m_columns, m_cursor.column + count));
}

void TerminalEmulator::insertLines(int count)
{
    if (!cursorInsideMargins())
        return;
    forgetCachedRow();
    const int bottom = m_bottom + 1;
    if (m_left == 0 && m_right == m_columns - 1)
        m_active->scrollDown(m_cursor.row, bottom, count, m_pen.background);
    else
        m_active->scrollRectangle(m_cursor.row, bottom, m_left, m_right + 1, -count, 0, m_pen.background);
    damageRows(m_cursor.row, bottom);
    m_pendingWrap = false;
}

void TerminalEmulator::deleteLines(int count)
{
    if (!cursorInsideMargins())
        return;
    forgetCachedRow();
    const int bottom = m_bottom + 1;
    if (m_left == 0 && m_right == m_columns - 1)
        m_active->scrollUp(m_cursor.row, bottom, count, m_pen.background, false);
    else
        m_active->scrollRectangle(m_cursor.row, bottom, m_left, m_right + 1, count, 0, m_pen.background);
    damageRows(m_cursor.row, bottom);
    m_pendingWrap = false;
}

// DECALN: the screen filled with "E" for adjusting the display.
void TerminalEmulator::fillWithE()
{
    forgetCachedRow();
    resetMargins();
    const char32_t e = 'E';
    for (int row = 0; row < m_rows; ++row) {
        TerminalLine& line = m_active->screenLine(row);
        line.erase(0, m_columns, {});
        line.setWrapped(false);
        for (int column = 0; column < m_columns; ++column)
            line.putCharacter(column, &e, 1, 1, TerminalCell());
        if (m_images.hasTextReplacedImages())
            textOverImages(row, 0, m_columns);
    }
    setCursor(0, 0);
    damageAll();
}

// --- Escape sequences ---

void TerminalEmulator::escapeSequence(const TerminalParser::Sequence& sequence)
{
    const char intermediate = sequence.intermediate();
    if (sequence.intermediateCount == 1 && intermediate >= '(' && intermediate <= '+') {
        // SCS: designate a character set to G0..G3.
        m_charsets[static_cast<std::size_t>(intermediate - '(')] = sequence.final;
        return;
    }
    if (sequence.intermediateCount == 1 && intermediate == '#') {
        if (sequence.final == '8')
            fillWithE();
        return;
    }
    if (sequence.intermediateCount != 0)
        return;
    switch (sequence.final) {
    case '7': saveCursor(); break;
    case '8': restoreCursor(); break;
    case 'Z': reply(primaryDeviceAttributes); break; // DECID
    case 'D': lineFeed(); break;
    case 'E':
        lineFeed();
        carriageReturn();
        break;
    case 'H': m_tabStops[static_cast<std::size_t>(m_cursor.column)] = 1; break;
    case 'M': reverseIndex(); break;
    case 'N': m_singleShift = 2; break;
    case 'O': m_singleShift = 3; break;
    case 'n': m_shiftedSet = 2; break;
    case 'o': m_shiftedSet = 3; break;
    case 'c': fullReset(); break;
    case '=': m_applicationKeypad = true; break;
    case '>': m_applicationKeypad = false; break;
    default: break;
    }
}

// --- Control sequences ---

// A control sequence with a private marker (?, >, =, <): the DEC private modes and reports,
// xterm's and kitty's extensions.
void TerminalEmulator::privateControlSequence(const TerminalParser::Sequence& s)
{
    const char final = s.final;
    const char intermediate = s.intermediate();
    if (final == 'u' && s.intermediateCount == 0) {
        keyboardProtocol(s);
        return;
    }
    if (s.leader == '?') {
        if (s.intermediateCount == 0 && (final == 'h' || final == 'l')) {
            for (int i = 0; i < s.count; ++i)
                if (s.raw(i) >= 0)
                    setMode(s.raw(i), true, final == 'h');
        } else if (intermediate == '$' && final == 'p') {
            const int mode = s.raw(0);
            reply("\x1b[?" + number(mode) + ';' + number(modeState(mode, true)) + "$y");
        } else if (s.intermediateCount == 0 && final == 'J') {
            eraseInDisplay(std::max(s.raw(0), 0));
        } else if (s.intermediateCount == 0 && final == 'K') {
            eraseInLine(std::max(s.raw(0), 0));
        } else if (s.intermediateCount == 0 && final == 'n') {
            deviceStatusReport(s);
        } else if (s.intermediateCount == 0 && final == 's') {
            saveModes(s);
        } else if (s.intermediateCount == 0 && final == 'r') {
            restoreModes(s);
        }
    } else if (s.leader == '>') {
        if (final == 'c' && s.intermediateCount == 0 && s.parameter(0, 0) == 0)
            reply("\x1b[>1;10;0c");
        else if (final == 'q' && s.intermediateCount == 0 && s.parameter(0, 0) == 0)
            reply("\x1bP>|" + versionText() + "\x1b\\");
    } else if (s.leader == '=') {
        // DA3: the terminal unit's id, which a terminal that is no hardware unit gives as zeros.
        if (final == 'c' && s.intermediateCount == 0 && s.parameter(0, 0) == 0)
            reply("\x1bP!|00000000\x1b\\");
    }
}

// The forms of SGR that programs send most (a reset, one colour of the 256 or in RGB, a basic
// colour, bold), carried out as selectGraphicRendition() would, without its general loop over
// the parameters. Returns false for any other form, which that function then takes.
[[gnu::always_inline]] inline bool TerminalEmulator::selectCommonRendition(const TerminalParser::Sequence& s)
{
    if (s.subParameters != 0)
        return false;
    const auto& p = s.parameters;
    TerminalColor* color = nullptr;
    switch (s.count) {
    case 0:
        break;
    case 1:
        if (p[0] <= 0)
            break;
        if (p[0] >= 30 && p[0] <= 37) {
            m_pen.foreground = TerminalColor::palette(static_cast<std::uint8_t>(p[0] - 30));
        } else if (p[0] >= 40 && p[0] <= 47) {
            m_pen.background = TerminalColor::palette(static_cast<std::uint8_t>(p[0] - 40));
        } else if (p[0] == 39) {
            m_pen.foreground = {};
        } else if (p[0] == 49) {
            m_pen.background = {};
        } else if (p[0] == 1) {
            m_pen.setAttributes(static_cast<std::uint16_t>((m_pen.attributes() | TerminalAttribute::Bold) & TerminalAttribute::PenMask));
            return true;
        } else {
            return false;
        }
        m_pen.setAttributes(static_cast<std::uint16_t>(m_pen.attributes() & TerminalAttribute::PenMask));
        return true;
    case 3:
    case 5:
        // 38;5;n and 48;5;n, 38;2;r;g;b and 48;2;r;g;b.
        if (p[0] == 38)
            color = &m_pen.foreground;
        else if (p[0] == 48)
            color = &m_pen.background;
        else
            return false;
        if (s.count == 3 && p[1] == 5) {
            if (p[2] >= 0 && p[2] <= 255)
                *color = TerminalColor::palette(static_cast<std::uint8_t>(p[2]));
        } else if (s.count == 5 && p[1] == 2) {
            const auto component = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
            *color = TerminalColor::rgb(component(p[2]), component(p[3]), component(p[4]));
        } else {
            return false;
        }
        m_pen.setAttributes(static_cast<std::uint16_t>(m_pen.attributes() & TerminalAttribute::PenMask));
        return true;
    default:
        return false;
    }
    // SGR 0, given or left empty.
    m_pen.foreground = {};
    m_pen.background = {};
    m_pen.setAttributes(0);
    m_penStyle.flags = 0;
    m_penStyle.underlineColor = {};
    return true;
}

// Colours and cursor positions are most of the sequences full-screen programs send: they are
// told apart here, where the parser may inline it, and the rest go to otherControlSequence().
[[gnu::always_inline]] inline void TerminalEmulator::controlSequence(const TerminalParser::Sequence& s)
{
    if (s.leader == 0 && s.intermediateCount == 0) {
        if (s.final == 'm') {
            if (!selectCommonRendition(s))
                selectGraphicRendition(s);
            return;
        }
        if (s.final == 'H') {
            moveCursorTo(s.parameter(0, 1) - 1, s.parameter(1, 1) - 1);
            return;
        }
    }
    otherControlSequence(s);
}

void TerminalEmulator::otherControlSequence(const TerminalParser::Sequence& s)
{
    if (s.leader != 0) {
        privateControlSequence(s);
        return;
    }
    const char final = s.final;
    const char intermediate = s.intermediate();
    if (s.intermediateCount == 1) {
        if (intermediate == ' ' && final == 'q')
            setCursorStyle(std::max(s.raw(0), 0));
        else if (intermediate == '!' && final == 'p')
            softReset();
        else if (intermediate == '$' && final == 'p')
            reply("\x1b[" + number(s.raw(0)) + ';' + number(modeState(s.raw(0), false)) + "$y");
        return;
    }
    if (s.intermediateCount != 0)
        return;

    const int n = s.parameter(0, 1);
    switch (final) {
    case '@': insertCharacters(n); break;
    case 'A': {
        const int stop = m_cursor.row >= m_top ? m_top : 0;
        setCursor(std::max(m_cursor.row - n, stop), m_cursor.column);
        break;
    }
    case 'B':
    case 'e': {
        const int stop = m_cursor.row <= m_bottom ? m_bottom : m_rows - 1;
        setCursor(std::min(m_cursor.row + n, stop), m_cursor.column);
        break;
    }
    case 'C':
    case 'a': {
        const int stop = m_cursor.column <= m_right ? m_right : m_columns - 1;
        setCursor(m_cursor.row, std::min(m_cursor.column + n, stop));
        break;
    }
    case 'D': {
        const int stop = m_cursor.column >= m_left ? m_left : 0;
        setCursor(m_cursor.row, std::max(m_cursor.column - n, stop));
        break;
    }
    case 'E':
    case 'F': {
        const int row = final == 'E' ? std::min(m_cursor.row + n, m_cursor.row <= m_bottom ? m_bottom : m_rows - 1)
                                     : std::max(m_cursor.row - n, m_cursor.row >= m_top ? m_top : 0);
        setCursor(row, leftEdge());
        break;
    }
    case 'G':
    case '`':
        setCursor(m_cursor.row, (m_originMode ? m_left : 0) + n - 1);
        if (m_originMode)
            m_cursor.column = std::min(m_cursor.column, m_right);
        break;
    case 'H':
    case 'f': moveCursorTo(s.parameter(0, 1) - 1, s.parameter(1, 1) - 1); break;
    case 'I': tab(n); break;
    case 'Z': tab(-n); break;
    case 'J': eraseInDisplay(std::max(s.raw(0), 0)); break;
    case 'K': eraseInLine(std::max(s.raw(0), 0)); break;
    case 'L': insertLines(n); break;
    case 'M': deleteLines(n); break;
    case 'P': deleteCharacters(n); break;
    case 'S': scrollRegionUp(n); break;
    case 'T':
        if (s.count <= 1)
            scrollRegionDown(n);
        break;
    case 'X': eraseCharacters(n); break;
    case 'b': repeatLastCharacter(n); break;
    case 'c':
        if (s.parameter(0, 0) == 0)
            reply(primaryDeviceAttributes);
        break;
    case 'd':
        setCursor((m_originMode ? m_top : 0) + n - 1, m_cursor.column);
        if (m_originMode)
            m_cursor.row = std::min(m_cursor.row, m_bottom);
        break;
    case 'g':
        if (s.parameter(0, 0) == 0)
            m_tabStops[static_cast<std::size_t>(m_cursor.column)] = 0;
        else if (s.parameter(0, 0) == 3)
            std::fill(m_tabStops.begin(), m_tabStops.end(), 0);
        break;
    case 'h':
    case 'l':
        for (int i = 0; i < s.count; ++i)
            if (s.raw(i) >= 0)
                setMode(s.raw(i), false, final == 'h');
        break;
    case 'm': selectGraphicRendition(s); break;
    case 'n': deviceStatusReport(s); break;
    case 'r': setMargins(s.parameter(0, 1), s.parameter(1, m_rows)); break;
    case 's':
        if (m_leftRightMarginMode)
            setLeftRightMargins(s.parameter(0, 1), s.parameter(1, m_columns));
        else
            saveCursor();
        break;
    case 'u': restoreCursor(); break;
    case 't': windowReport(s); break;
    case 'x': {
        // DECREQTPARM, answered as xterm answers it: no parity, eight bits, 38400 baud.
        const int request = std::max(s.raw(0), 0);
        if (request <= 1)
            reply("\x1b[" + number(request + 2) + ";1;1;128;128;1;0x");
        break;
    }
    default: break;
    }
}

// XTWINOPS reports. The sizes are answered: the text area and a cell in pixels (14, 16), the
// text area in cells (18) and, as the largest text area a program can have (the window keeps the
// size the user gave it), the same for the screen (19). The window's place on the screen (13) is
// not disclosed: it is reported at 0,0. The titles (20, 21) are not reported, so that no program
// reads back what another one set; the title stack (22, 23) and the requests to change the
// window are ignored.
void TerminalEmulator::windowReport(const TerminalParser::Sequence& s)
{
    switch (s.raw(0)) {
    case 13: reply("\x1b[3;0;0t"); break;
    case 14:
        reply("\x1b[4;" + number(m_rows * m_cellPixelHeight) + ';' + number(m_columns * m_cellPixelWidth) + 't');
        break;
    case 16: reply("\x1b[6;" + number(m_cellPixelHeight) + ';' + number(m_cellPixelWidth) + 't'); break;
    case 18: reply("\x1b[8;" + number(m_rows) + ';' + number(m_columns) + 't'); break;
    case 19: reply("\x1b[9;" + number(m_rows) + ';' + number(m_columns) + 't'); break;
    default: break;
    }
}

// XTSAVE: the listed private modes' states, for XTRESTORE. Modes this terminal does not know are
// not saved.
void TerminalEmulator::saveModes(const TerminalParser::Sequence& s)
{
    for (int i = 0; i < s.count; ++i) {
        const int mode = s.raw(i);
        const int state = mode >= 0 ? modeState(mode, true) : 0;
        if (state == 1 || state == 2)
            m_savedModes[mode] = state == 1;
    }
}

// XTRESTORE: the listed modes as XTSAVE saved them; a mode never saved keeps its state.
void TerminalEmulator::restoreModes(const TerminalParser::Sequence& s)
{
    for (int i = 0; i < s.count; ++i) {
        const auto saved = m_savedModes.find(s.raw(i));
        if (saved != m_savedModes.end())
            setMode(saved->first, true, saved->second);
    }
}

// The kitty keyboard protocol: CSI > flags u pushes, CSI < n u pops, CSI = flags ; mode u
// changes the flags in effect (mode 1 sets them, 2 adds, 3 removes), CSI ? u asks for them.
// Flags this terminal does not know are dropped, so the answer names only those it honours.
void TerminalEmulator::keyboardProtocol(const TerminalParser::Sequence& s)
{
    std::vector<int>& stack = m_keyboardFlags[isAlternateScreenActive() ? 1 : 0];
    const int flags = s.parameter(0, 0) & knownKeyboardFlags;
    switch (s.leader) {
    case '>':
        if (static_cast<int>(stack.size()) >= maximumKeyboardFlagsStack)
            stack.erase(stack.begin()); // the oldest entry goes, as kitty does
        stack.push_back(flags);
        break;
    case '<': {
        const int count = s.parameter(0, 1);
        for (int i = 0; i < count && !stack.empty(); ++i)
            stack.pop_back();
        if (stack.empty())
            stack.push_back(0);
        break;
    }
    case '=': {
        const int mode = s.parameter(1, 1);
        int& current = stack.back();
        if (mode == 1)
            current = flags;
        else if (mode == 2)
            current |= flags;
        else if (mode == 3)
            current &= ~flags;
        break;
    }
    case '?':
        reply("\x1b[?" + number(stack.back()) + 'u');
        break;
    default:
        break;
    }
}

void TerminalEmulator::deviceStatusReport(const TerminalParser::Sequence& s)
{
    const int code = s.raw(0);
    if (code == 5 && s.leader == 0) {
        reply("\x1b[0n");
    } else if (code == 15 && s.leader == '?') {
        reply("\x1b[?13n"); // no printer
    } else if (code == 26 && s.leader == '?') {
        reply("\x1b[?27;1;0;0n"); // a North American keyboard, ready, of the LK201 kind
    } else if (code == 6) {
        const int row = m_cursor.row - (m_originMode ? m_top : 0) + 1;
        const int column = m_cursor.column - (m_originMode ? m_left : 0) + 1;
        reply(QByteArray("\x1b[") + (s.leader == '?' ? "?" : "") + number(row) + ';' + number(column) + 'R');
    }
}

void TerminalEmulator::setMargins(int top, int bottom)
{
    // xterm ignores margins that do not fit the screen.
    if (top >= bottom || bottom > m_rows)
        return;
    m_top = top - 1;
    m_bottom = bottom - 1;
    noteMargins();
    moveCursorTo(0, 0);
}

void TerminalEmulator::setLeftRightMargins(int left, int right)
{
    if (left >= right || right > m_columns)
        return;
    m_left = left - 1;
    m_right = right - 1;
    noteMargins();
    moveCursorTo(0, 0);
}

void TerminalEmulator::resetMargins()
{
    m_top = 0;
    m_bottom = m_rows - 1;
    m_left = 0;
    m_right = m_columns - 1;
    noteMargins();
}

void TerminalEmulator::resetTabStops()
{
    m_tabStops.assign(static_cast<std::size_t>(m_columns), 0);
    for (std::size_t column = 0; column < m_tabStops.size(); column += 8)
        m_tabStops[column] = 1;
}

void TerminalEmulator::saveCursor()
{
    SavedCursor& saved = m_saved[isAlternateScreenActive() ? 1 : 0];
    saved.at = m_cursor;
    saved.pendingWrap = m_pendingWrap;
    saved.pen = m_pen;
    saved.penStyle = m_penStyle;
    saved.originMode = m_originMode;
    saved.charsets = m_charsets;
    saved.shiftedSet = m_shiftedSet;
}

void TerminalEmulator::restoreCursor()
{
    const SavedCursor& saved = m_saved[isAlternateScreenActive() ? 1 : 0];
    setCursor(saved.at.row, saved.at.column);
    m_pendingWrap = saved.pendingWrap && m_cursor.column == m_columns - 1;
    m_pen = saved.pen;
    m_penStyle = saved.penStyle;
    m_originMode = saved.originMode;
    m_charsets = saved.charsets;
    m_shiftedSet = saved.shiftedSet;
}

void TerminalEmulator::setAlternateScreen(bool active, bool clear)
{
    if (active == isAlternateScreenActive())
        return;
    forgetCachedRow();
    m_active = active ? m_alternate.get() : m_primary.get();
    if (active && clear)
        m_alternate->erase(0, m_rows, 0, m_columns, m_pen.background);
    m_pendingWrap = false;
    damageAll();
    if (m_listener)
        m_listener->terminalAlternateScreenChanged(active);
}

void TerminalEmulator::setMouseTracking(TerminalMouseTracking tracking)
{
    if (tracking == m_mouseTracking)
        return;
    m_mouseTracking = tracking;
    m_mouseButtonsDown = 0;
    m_lastMousePosition.reset();
    if (m_listener)
        m_listener->terminalMouseModeChanged();
}

void TerminalEmulator::setMouseEncoding(TerminalMouseEncoding encoding)
{
    if (encoding == m_mouseEncoding)
        return;
    m_mouseEncoding = encoding;
    m_lastMousePosition.reset();
    if (m_listener)
        m_listener->terminalMouseModeChanged();
}

void TerminalEmulator::setCursorStyle(int style)
{
    // DECSCUSR: 0/1 blinking block, 2 steady block, 3/4 underline, 5/6 bar.
    const TerminalCursorShape shape = style >= 5 ? TerminalCursorShape::Bar
        : style >= 3                            ? TerminalCursorShape::Underline
                                                : TerminalCursorShape::Block;
    if (style > 6)
        return;
    m_cursorBlinking = style == 0 || style % 2 == 1;
    if (shape != m_cursorShape) {
        m_cursorShape = shape;
        m_damage.cursor = true;
        m_hasDamage = true;
    }
}

void TerminalEmulator::setMode(int mode, bool privateMode, bool set)
{
    if (!privateMode) {
        if (mode == 4)
            m_insertMode = set;
        else if (mode == 20)
            m_newLineMode = set;
        return;
    }
    switch (mode) {
    case 1: m_applicationCursorKeys = set; break;
    case 3:
        // DECCOLM: the window keeps the size the user gave it, but the side effects of the
        // switch happen as on a terminal that changes width: margins reset, screen cleared,
        // cursor home.
        resetMargins();
        forgetCachedRow();
        m_active->erase(0, m_rows, 0, m_columns, m_pen.background);
        damageAll();
        setCursor(0, 0);
        break;
    case 5:
        if (m_reverseVideo != set) {
            m_reverseVideo = set;
            damageAll();
        }
        break;
    case 6:
        m_originMode = set;
        moveCursorTo(0, 0);
        break;
    case 7: m_autoWrap = set; if (!set) m_pendingWrap = false; break;
    case 9:
        m_x10Mouse = set;
        setMouseTracking(set ? TerminalMouseTracking::Click : TerminalMouseTracking::None);
        break;
    case 12: m_cursorBlinking = set; break;
    case 25:
        m_cursorVisible = set;
        break;
    case 47:
        setAlternateScreen(set, false);
        break;
    case 66: m_applicationKeypad = set; break;
    case 69:
        m_leftRightMarginMode = set;
        if (!set) {
            m_left = 0;
            m_right = m_columns - 1;
            noteMargins();
        }
        break;
    case 1000:
    case 1002:
    case 1003:
        m_x10Mouse = false;
        setMouseTracking(!set ? TerminalMouseTracking::None
                             : mode == 1000 ? TerminalMouseTracking::Click
                             : mode == 1002 ? TerminalMouseTracking::Drag
                                            : TerminalMouseTracking::Motion);
        break;
    case 1004: m_focusEvents = set; break;
    case 1005:
    case 1006:
    case 1015:
    case 1016: {
        // One encoding at a time, the last one set; as in xterm, resetting a mode that is not
        // the one in effect changes nothing.
        const TerminalMouseEncoding encoding = mode == 1005 ? TerminalMouseEncoding::Utf8
            : mode == 1006                                  ? TerminalMouseEncoding::Sgr
            : mode == 1015                                  ? TerminalMouseEncoding::Urxvt
                                                            : TerminalMouseEncoding::SgrPixels;
        if (set)
            setMouseEncoding(encoding);
        else if (m_mouseEncoding == encoding)
            setMouseEncoding(TerminalMouseEncoding::Default);
        break;
    }
    case 1007: m_alternateScrollMode = set; break;
    case 1047:
        if (!set && isAlternateScreenActive())
            m_alternate->erase(0, m_rows, 0, m_columns, m_pen.background);
        setAlternateScreen(set, true);
        break;
    case 1048:
        if (set)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        if (set) {
            if (!isAlternateScreenActive())
                saveCursor();
            setAlternateScreen(true, true);
        } else if (isAlternateScreenActive()) {
            setAlternateScreen(false, false);
            restoreCursor();
        }
        break;
    case 2004: m_bracketedPaste = set; break;
    case 2026: m_synchronizedOutput = set; break;
    default: break;
    }
}

// DECRQM: 1 set, 2 reset, 3 permanently set, 4 permanently reset, 0 not recognised. The
// permanent ones are the standard modes this terminal has in one state only: its keyboard never
// locks (KAM), it never echoes locally (SRM), it has no VT52 mode (DECANM), no smooth scrolling,
// no printer, no national character sets (DECNRCM), no reverse wraparound, and Backspace sends
// DEL (DECBKM); the ANSI modes xterm reports as permanently reset are reported so too.
int TerminalEmulator::modeState(int mode, bool privateMode) const
{
    const auto state = [](bool on) { return on ? 1 : 2; };
    constexpr int permanentlySet = 3, permanentlyReset = 4;
    if (!privateMode) {
        switch (mode) {
        case 4: return state(m_insertMode);
        case 20: return state(m_newLineMode);
        case 12: return permanentlySet; // SRM
        case 1: case 2: case 3: case 5: case 7: case 10: case 11:
        case 13: case 14: case 15: case 16: case 17: case 18: case 19: return permanentlyReset;
        default: return 0;
        }
    }
    switch (mode) {
    case 2: return permanentlySet; // DECANM
    case 4: case 18: case 19: case 42: case 45: case 67: return permanentlyReset;
    case 1: return state(m_applicationCursorKeys);
    case 3: return 2;
    case 5: return state(m_reverseVideo);
    case 6: return state(m_originMode);
    case 7: return state(m_autoWrap);
    case 9: return state(m_x10Mouse);
    case 12: return state(m_cursorBlinking);
    case 25: return state(m_cursorVisible);
    case 47:
    case 1047:
    case 1049: return state(isAlternateScreenActive());
    case 66: return state(m_applicationKeypad);
    case 69: return state(m_leftRightMarginMode);
    case 1000: return state(m_mouseTracking == TerminalMouseTracking::Click && !m_x10Mouse);
    case 1002: return state(m_mouseTracking == TerminalMouseTracking::Drag);
    case 1003: return state(m_mouseTracking == TerminalMouseTracking::Motion);
    case 1004: return state(m_focusEvents);
    case 1005: return state(m_mouseEncoding == TerminalMouseEncoding::Utf8);
    case 1006: return state(m_mouseEncoding == TerminalMouseEncoding::Sgr);
    case 1007: return state(m_alternateScrollMode);
    case 1015: return state(m_mouseEncoding == TerminalMouseEncoding::Urxvt);
    case 1016: return state(m_mouseEncoding == TerminalMouseEncoding::SgrPixels);
    case 1048: return 2;
    case 2004: return state(m_bracketedPaste);
    case 2026: return state(m_synchronizedOutput);
    default: return 0;
    }
}

// 38 / 48 / 58 extended colours at `index` (pointing at the 38): "5;n", "2;r;g;b" and their
// colon forms ("5:n", "2:r:g:b", "2:colourspace:r:g:b"). Returns the parameters consumed.
int TerminalEmulator::parseExtendedColor(const TerminalParser::Sequence& s, int index, TerminalColor& color) const
{
    const auto component = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
    if (s.isSubParameter(index + 1)) {
        int end = index + 1;
        while (end < s.count && s.isSubParameter(end))
            ++end;
        const int kind = s.raw(index + 1);
        const int given = end - index - 2; // values after the kind
        if (kind == 5 && given >= 1 && s.raw(index + 2) >= 0 && s.raw(index + 2) <= 255)
            color = TerminalColor::palette(static_cast<std::uint8_t>(s.raw(index + 2)));
        else if (kind == 2 && given >= 3) {
            const int first = given >= 4 ? index + 3 : index + 2;
            color = TerminalColor::rgb(component(s.raw(first)), component(s.raw(first + 1)), component(s.raw(first + 2)));
        }
        return end - index;
    }
    const int kind = s.raw(index + 1);
    if (kind == 5) {
        const int value = s.raw(index + 2);
        if (value >= 0 && value <= 255)
            color = TerminalColor::palette(static_cast<std::uint8_t>(value));
        return 3;
    }
    if (kind == 2) {
        if (index + 4 < s.count)
            color = TerminalColor::rgb(component(s.raw(index + 2)), component(s.raw(index + 3)), component(s.raw(index + 4)));
        return 5;
    }
    return 2;
}

void TerminalEmulator::selectGraphicRendition(const TerminalParser::Sequence& s)
{
    std::uint16_t attributes = m_pen.attributes();
    const auto setFlag = [&attributes](std::uint16_t flag, bool on) {
        attributes = on ? static_cast<std::uint16_t>(attributes | flag) : static_cast<std::uint16_t>(attributes & ~flag);
    };
    // `dotted` is a TerminalCellStyle underline flag that goes with UnderlineSingle.
    const auto setUnderline = [&attributes, this](std::uint16_t style, std::uint8_t dotted = 0) {
        attributes = static_cast<std::uint16_t>((attributes & ~TerminalAttribute::UnderlineMask) | style);
        m_penStyle.flags = static_cast<std::uint8_t>((m_penStyle.flags & ~TerminalCellStyle::UnderlineStyleMask) | dotted);
    };
    const int count = std::max(s.count, 1);
    for (int i = 0; i < count;) {
        const int p = std::max(s.raw(i), 0);
        int used = 1;
        // Sub-parameters belong to the parameter before them; skip the ones not understood.
        int subEnd = i + 1;
        if (s.subParameters != 0) {
            while (subEnd < s.count && s.isSubParameter(subEnd))
                ++subEnd;
        }
        switch (p) {
        case 0:
            attributes = 0;
            m_pen.foreground = {};
            m_pen.background = {};
            m_penStyle.flags = 0;
            m_penStyle.underlineColor = {};
            break;
        case 1: setFlag(TerminalAttribute::Bold, true); break;
        case 2: m_penStyle.flags |= TerminalCellStyle::Faint; break;
        case 8: m_penStyle.flags |= TerminalCellStyle::Invisible; break;
        case 28: m_penStyle.flags &= static_cast<std::uint8_t>(~TerminalCellStyle::Invisible); break;
        case 53: m_penStyle.flags |= TerminalCellStyle::Overline; break;
        case 55: m_penStyle.flags &= static_cast<std::uint8_t>(~TerminalCellStyle::Overline); break;
        case 59: m_penStyle.underlineColor = {}; break;
        case 3: setFlag(TerminalAttribute::Italic, true); break;
        case 4:
            if (subEnd > i + 1) {
                const int style = s.raw(i + 1);
                setUnderline(style == 0 ? 0
                                 : style == 2 ? TerminalAttribute::UnderlineDouble
                                 : style == 3 ? TerminalAttribute::UnderlineCurly
                                              : TerminalAttribute::UnderlineSingle,
                             style == 4 ? TerminalCellStyle::UnderlineDotted
                                 : style == 5 ? TerminalCellStyle::UnderlineDashed
                                              : 0);
            } else {
                setUnderline(TerminalAttribute::UnderlineSingle);
            }
            break;
        case 5:
        case 6: setFlag(TerminalAttribute::Blink, true); break;
        case 7: setFlag(TerminalAttribute::Reverse, true); break;
        case 9: setFlag(TerminalAttribute::Strike, true); break;
        case 21: setUnderline(TerminalAttribute::UnderlineDouble); break;
        case 22:
            setFlag(TerminalAttribute::Bold, false);
            m_penStyle.flags &= static_cast<std::uint8_t>(~TerminalCellStyle::Faint);
            break;
        case 23: setFlag(TerminalAttribute::Italic, false); break;
        case 24: setUnderline(0); break;
        case 25: setFlag(TerminalAttribute::Blink, false); break;
        case 27: setFlag(TerminalAttribute::Reverse, false); break;
        case 29: setFlag(TerminalAttribute::Strike, false); break;
        case 38: used = parseExtendedColor(s, i, m_pen.foreground); break;
        case 39: m_pen.foreground = {}; break;
        case 48: used = parseExtendedColor(s, i, m_pen.background); break;
        case 49: m_pen.background = {}; break;
        case 58: used = parseExtendedColor(s, i, m_penStyle.underlineColor); break;
        default:
            if (p >= 30 && p <= 37)
                m_pen.foreground = TerminalColor::palette(static_cast<std::uint8_t>(p - 30));
            else if (p >= 40 && p <= 47)
                m_pen.background = TerminalColor::palette(static_cast<std::uint8_t>(p - 40));
            else if (p >= 90 && p <= 97)
                m_pen.foreground = TerminalColor::palette(static_cast<std::uint8_t>(p - 90 + 8));
            else if (p >= 100 && p <= 107)
                m_pen.background = TerminalColor::palette(static_cast<std::uint8_t>(p - 100 + 8));
            break;
        }
        i += std::max(used, subEnd - i);
    }
    m_pen.setAttributes(static_cast<std::uint16_t>(attributes & TerminalAttribute::PenMask));
}

void TerminalEmulator::softReset()
{
    // DECSTR as xterm does it: cursor shown, insert and origin modes off, autowrap on, normal
    // keypad and cursor keys, no margins (and no left and right margins mode), ASCII character
    // sets, default pen, saved cursor at home. The cursor stays.
    m_cursorVisible = true;
    m_insertMode = false;
    m_originMode = false;
    m_autoWrap = true;
    m_applicationCursorKeys = false;
    m_applicationKeypad = false;
    m_leftRightMarginMode = false;
    resetMargins();
    m_charsets = {{'B', 'B', 'B', 'B'}};
    m_shiftedSet = 0;
    m_singleShift = -1;
    m_pen = TerminalCell();
    m_penStyle = TerminalCellStyle();
    m_saved[isAlternateScreenActive() ? 1 : 0] = SavedCursor();
    m_pendingWrap = false;
}

void TerminalEmulator::fullReset()
{
    setAlternateScreen(false, false);
    softReset();
    m_saved[0] = SavedCursor();
    m_saved[1] = SavedCursor();
    forgetCachedRow();
    m_primary->erase(0, m_rows, 0, m_columns, {});
    m_alternate->erase(0, m_rows, 0, m_columns, {});
    setCursor(0, 0);
    resetTabStops();
    m_newLineMode = false;
    m_bracketedPaste = false;
    m_leftRightMarginMode = false;
    m_synchronizedOutput = false;
    m_focusEvents = false;
    m_alternateScrollMode = false;
    m_x10Mouse = false;
    if (m_reverseVideo)
        m_reverseVideo = false;
    m_cursorBlinking = false;
    m_cursorShape = TerminalCursorShape::Block;
    m_lastPrinted = 0;
    m_lastPrintedWidth = 0;
    m_palette.resetProgramColors();
    m_images.clear();
    m_keyboardFlags[0] = {0};
    m_keyboardFlags[1] = {0};
    m_savedModes.clear();
    setMouseTracking(TerminalMouseTracking::None);
    setMouseEncoding(TerminalMouseEncoding::Default);
    damageAll();
}

// --- Strings ---

void TerminalEmulator::deviceControlString(const TerminalParser::Sequence& header, const QByteArray& body)
{
    if (header.final == 'q' && header.intermediateCount == 0 && header.leader == 0) {
        sixelImage(body);
        return;
    }
    if (header.intermediate() == '+' && header.intermediateCount == 1 && header.final == 'q' && header.leader == 0) {
        answerCapabilityQuery(body);
        return;
    }
    // DECRQSS: the margins, the cursor style and the graphic rendition are reported; a request
    // for anything else gets no answer.
    if (header.intermediate() == '$' && header.final == 'q') {
        if (body == "m")
            reply("\x1bP1$r" + graphicRendition() + "m\x1b\\");
        else if (body == "r")
            reply("\x1bP1$r" + number(m_top + 1) + ';' + number(m_bottom + 1) + "r\x1b\\");
        else if (body == "s")
            reply("\x1bP1$r" + number(m_left + 1) + ';' + number(m_right + 1) + "s\x1b\\");
        else if (body == " q") {
            const int style = (m_cursorShape == TerminalCursorShape::Bar ? 5 : m_cursorShape == TerminalCursorShape::Underline ? 3 : 1)
                + (m_cursorBlinking ? 0 : 1);
            reply("\x1bP1$r" + number(style) + " q\x1b\\");
        }
    }
}

// XTGETTCAP: capabilities by their terminfo or termcap names, each written in hexadecimal, the
// names separated by ";". Answered as xterm answers: DCS 1 + r name=value;... ST with the values
// in hexadecimal, up to the first name that is not known, or DCS 0 + r ST when the first one is
// not. Known are the terminal's name, its colours and the strings its keys send now.
void TerminalEmulator::answerCapabilityQuery(const QByteArray& body)
{
    QByteArray answers;
    int count = 0;
    for (qsizetype start = 0; start <= body.size() && count < maximumCapabilityAnswers;) {
        qsizetype end = body.indexOf(';', start);
        if (end < 0)
            end = body.size();
        const QByteArray hexName = body.mid(start, end - start);
        bool valid = !hexName.isEmpty() && hexName.size() % 2 == 0;
        for (const char c : hexName)
            valid = valid && std::isxdigit(static_cast<unsigned char>(c));
        const std::optional<QByteArray> value = valid ? capability(QByteArray::fromHex(hexName)) : std::nullopt;
        if (!value)
            break;
        answers += (count++ > 0 ? ";" : "") + hexName + '=' + value->toHex().toUpper();
        start = end + 1;
    }
    reply(count > 0 ? "\x1bP1+r" + answers + "\x1b\\" : QByteArray("\x1bP0+r\x1b\\"));
}

std::optional<QByteArray> TerminalEmulator::capability(const QByteArray& name) const
{
    if (name == "TN" || name == "name")
        return QByteArray(terminalType);
    if (name == "Co" || name == "colors")
        return QByteArray("256");
    if (name == "RGB")
        return QByteArray("8"); // direct colour, eight bits per component
    using Key = TerminalKey;
    constexpr int shift = TerminalModifier::Shift;
    struct KeyName {
        const char* terminfo;
        const char* termcap;
        TerminalKey key;
        int modifiers;
    };
    // The keypad's corners are what it sends without Num Lock; its middle key and Enter have no
    // bytes of their own (xterm refuses kb2, kbeg and kent too).
    static constexpr KeyName keyNames[] = {
        {"kcuu1", "ku", Key::Up, 0}, {"kcud1", "kd", Key::Down, 0}, {"kcuf1", "kr", Key::Right, 0},
        {"kcub1", "kl", Key::Left, 0}, {"khome", "kh", Key::Home, 0}, {"kend", "@7", Key::End, 0},
        {"kich1", "kI", Key::Insert, 0}, {"kdch1", "kD", Key::Delete, 0}, {"kpp", "kP", Key::PageUp, 0},
        {"knp", "kN", Key::PageDown, 0}, {"kbs", "kb", Key::Backspace, 0}, {"kcbt", "kB", Key::Tab, shift},
        {"kind", "kF", Key::Down, shift}, {"kri", "kR", Key::Up, shift}, {"ka1", "K1", Key::Home, 0},
        {"ka3", "K3", Key::PageUp, 0}, {"kc1", "K4", Key::End, 0}, {"kc3", "K5", Key::PageDown, 0},
        {"kDC", "*4", Key::Delete, shift}, {"kEND", "*7", Key::End, shift}, {"kHOM", "#2", Key::Home, shift},
        {"kIC", "#3", Key::Insert, shift}, {"kLFT", "#4", Key::Left, shift}, {"kNXT", "%c", Key::PageDown, shift},
        {"kPRV", "%e", Key::PageUp, shift}, {"kRIT", "%i", Key::Right, shift}, {"kUP", "", Key::Up, shift},
        {"kDN", "", Key::Down, shift},
    };
    for (const KeyName& known : keyNames) {
        if (name == known.terminfo || name == known.termcap)
            return legacyKeyInput(known.key, known.modifiers);
        // The modified forms of the shifted names: kUP3 Alt, kUP4 Alt+Shift, kUP5 Control,
        // kUP6 Control+Shift, kUP7 Control+Alt (xterm's modifier parameter).
        const QByteArray base(known.terminfo);
        if (known.modifiers == shift && base.startsWith('k') && base.at(1) >= 'A' && base.at(1) <= 'Z'
            && name.size() == base.size() + 1 && name.startsWith(base) && name.back() >= '3' && name.back() <= '7')
            return legacyKeyInput(known.key, name.back() - '1');
    }
    // Function keys: kf1..kf63 (termcap k1..k9, k;, F1..F9, FA..FZ, Fa..Fr), twelve to a
    // modifier: none, Shift, Control, Control+Shift, Alt, Alt+Shift.
    int function = 0;
    if (name.startsWith("kf") && name.size() <= 4) {
        bool ok = false;
        function = name.mid(2).toInt(&ok);
        if (!ok || name.at(2) == '0')
            function = 0;
    } else if (name.size() == 2 && name[0] == 'k' && name[1] >= '1' && name[1] <= '9') {
        function = name[1] - '0';
    } else if (name == "k;") {
        function = 10;
    } else if (name.size() == 2 && name[0] == 'F') {
        const char c = name[1];
        function = c >= '1' && c <= '9' ? 10 + (c - '0')
            : c >= 'A' && c <= 'Z'      ? 20 + (c - 'A')
            : c >= 'a' && c <= 'r'      ? 46 + (c - 'a')
                                        : 0;
    }
    if (function < 1 || function > 63)
        return std::nullopt;
    static constexpr int groupModifiers[] = {0, shift, TerminalModifier::Control, TerminalModifier::Control | shift,
                                             TerminalModifier::Alt, TerminalModifier::Alt | shift};
    const auto key = static_cast<TerminalKey>(static_cast<int>(TerminalKey::F1) + (function - 1) % 12);
    return legacyKeyInput(key, groupModifiers[(function - 1) / 12]);
}

// The SGR parameters that recreate the current pen.
QByteArray TerminalEmulator::graphicRendition() const
{
    QByteArray text = "0";
    const auto add = [&text](const QByteArray& parameter) { text += ';' + parameter; };
    const std::uint16_t attributes = m_pen.attributes();
    if (attributes & TerminalAttribute::Bold)
        add("1");
    if (m_penStyle.has(TerminalCellStyle::Faint))
        add("2");
    if (attributes & TerminalAttribute::Italic)
        add("3");
    switch (attributes & TerminalAttribute::UnderlineMask) {
    case TerminalAttribute::UnderlineSingle:
        add(m_penStyle.has(TerminalCellStyle::UnderlineDotted)   ? "4:4"
                : m_penStyle.has(TerminalCellStyle::UnderlineDashed) ? "4:5"
                                                                     : "4");
        break;
    case TerminalAttribute::UnderlineDouble: add("21"); break;
    case TerminalAttribute::UnderlineCurly: add("4:3"); break;
    default: break;
    }
    if (attributes & TerminalAttribute::Blink)
        add("5");
    if (attributes & TerminalAttribute::Reverse)
        add("7");
    if (m_penStyle.has(TerminalCellStyle::Invisible))
        add("8");
    if (attributes & TerminalAttribute::Strike)
        add("9");
    if (m_penStyle.has(TerminalCellStyle::Overline))
        add("53");
    const auto color = [&](TerminalColor c, int base, int brightBase, int extended) {
        if (c.kind == TerminalColor::Palette && c.paletteIndex() < 8)
            add(number(base + c.paletteIndex()));
        else if (c.kind == TerminalColor::Palette && c.paletteIndex() < 16)
            add(number(brightBase + c.paletteIndex() - 8));
        else if (c.kind == TerminalColor::Palette)
            add(number(extended) + ";5;" + number(c.paletteIndex()));
        else if (c.kind == TerminalColor::Rgb)
            add(number(extended) + ";2;" + number(c.red) + ';' + number(c.green) + ';' + number(c.blue));
    };
    color(m_pen.foreground, 30, 90, 38);
    color(m_pen.background, 40, 100, 48);
    return text;
}

void TerminalEmulator::string(TerminalParser::StringKind kind, const QByteArray& body, bool bell)
{
    if (kind == TerminalParser::StringKind::Osc)
        operatingSystemCommand(body, bell);
    else if (kind == TerminalParser::StringKind::Apc && body.startsWith('G'))
        graphicsCommand(body.mid(1));
}

// APC G: the kitty graphics protocol. A displayed image is anchored at the cursor's cell and the
// cursor moves past it, to the column after it on its last row (unless the program says C=1).
void TerminalEmulator::graphicsCommand(const QByteArray& body)
{
    const TerminalImageStore::Context context = imageContext();
    const TerminalImageStore::Result result = m_images.command(body, context);
    reply(result.reply);
    if (result.changed)
        damageAll();
    if (!result.placed || !result.moveCursor)
        return;
    for (int row = 1; row < result.placed->rows; ++row)
        lineFeed();
    setCursor(m_cursor.row, std::min(context.column + result.placed->columns, m_columns - 1));
}

// Where an image command is carried out: the cursor's cell, the cell size, the screen.
TerminalImageStore::Context TerminalEmulator::imageContext() const
{
    TerminalImageStore::Context context;
    context.line = m_active->screenLine(m_cursor.row).id();
    context.row = m_cursor.row;
    context.column = m_cursor.column;
    context.cellWidth = m_cellPixelWidth;
    context.cellHeight = m_cellPixelHeight;
    context.screenRows = m_rows;
    context.historyRows = m_active->historySize();
    context.lineAt = [this](int row) { return m_active->bufferLine(m_active->historySize() + row).id(); };
    return context;
}

// DCS q: a sixel image, drawn at the cursor. Only its size is found here (one pass over the
// data, nothing drawn: a large image costs the byte loop no more than its bytes); the view
// decodes the pixels when it draws them. The image may fill the text area or xterm's default
// limit, whichever is larger, up to TerminalSixelDecoder::maximumSide. With sixel scrolling
// (the only mode here) the cursor ends on the line below the image, in the column where it
// began, scrolling when the image reaches the bottom; text written later over the image
// replaces its pixels in those cells.
void TerminalEmulator::sixelImage(const QByteArray& data)
{
    const auto side = [](long long pixels) {
        return static_cast<int>(std::clamp<long long>(pixels, TerminalSixelDecoder::defaultMaximumSide, TerminalSixelDecoder::maximumSide));
    };
    const TerminalSixelDecoder::Size limit{side(static_cast<long long>(m_columns) * m_cellPixelWidth),
                                           side(static_cast<long long>(m_rows) * m_cellPixelHeight)};
    const TerminalSixelDecoder::Size size = TerminalSixelDecoder::measure(data, limit);
    if (size.width == 0)
        return;
    const TerminalImageStore::Context context = imageContext();
    const TerminalImageStore::Placement placement
        = m_images.addPlaced(TerminalImageStore::Format::Sixel, size.width, size.height, data, context);
    damageAll();
    for (int row = 0; row < placement.rows; ++row)
        lineFeed();
    setCursor(m_cursor.row, context.column);
    // The screen rows the image covers now, found from its top line (which may have scrolled
    // into the history).
    const std::optional<int> top = m_active->screenRowOf(placement.line);
    const int first = top ? *top : m_cursor.row - placement.rows;
    for (int row = std::max(first, 0); row < std::min(first + placement.rows, m_rows); ++row)
        m_images.trackTextOver(placement.imageId, row - first, m_active->screenLine(row).id());
}

// Text written or erased in the columns [first, end) of a screen row replaces the sixel pixels
// there.
void TerminalEmulator::textOverImages(int row, int first, int end)
{
    if (m_images.textWritten(m_active->screenLine(row).id(), first, end))
        damageAll();
}

void TerminalEmulator::operatingSystemCommand(const QByteArray& body, bool bell)
{
    const qsizetype separator = body.indexOf(';');
    const int command = parseNumber(separator < 0 ? body : body.left(separator));
    const QByteArray payload = separator < 0 ? QByteArray() : body.mid(separator + 1);
    switch (command) {
    case 0:
    case 2: {
        const QString title = sanitizedTitle(payload);
        if (title != m_title) {
            m_title = title;
            if (m_listener)
                m_listener->terminalTitleChanged(m_title);
        }
        break;
    }
    case 7:
        if (m_listener && separator >= 0)
            m_listener->terminalCurrentDirectoryReported(QString::fromUtf8(payload));
        break;
    case 4:
    case 10:
    case 11:
    case 12:
        if (separator >= 0) {
            answerColorQuery(command, payload, bell);
            setColors(command, payload);
        }
        break;
    case 8:
        if (separator >= 0)
            startHyperlink(payload);
        break;
    case 52:
        if (separator >= 0)
            writeClipboard(payload);
        break;
    case 104:
        if (payload.isEmpty()) {
            for (int index = 0; index < 256; ++index)
                m_palette.resetProgramColor(index);
        } else {
            for (const QByteArray& field : payload.split(';')) {
                const int index = parseNumber(field);
                if (index >= 0 && index <= 255)
                    m_palette.resetProgramColor(index);
            }
        }
        damageAll();
        break;
    case 110: m_palette.resetProgramColor(TerminalPalette::Special::Foreground); damageAll(); break;
    case 111: m_palette.resetProgramColor(TerminalPalette::Special::Background); damageAll(); break;
    case 112: m_palette.resetProgramColor(TerminalPalette::Special::Cursor); damageAll(); break;
    default:
        break;
    }
    if (m_listener)
        m_listener->terminalOscSequence(body);
}

// OSC 8 ; params ; URI starts a link (an empty URI ends it). Cells printed meanwhile refer to
// it. Links with the same "id=" parameter and address share one id, so a link drawn in pieces
// stays one link.
void TerminalEmulator::startHyperlink(const QByteArray& payload)
{
    const qsizetype separator = payload.indexOf(';');
    if (separator < 0)
        return;
    const QByteArray address = payload.mid(separator + 1);
    if (address.isEmpty() || address.size() > maximumHyperlinkLength) {
        m_penStyle.hyperlink = 0;
        return;
    }
    QByteArray key;
    for (const QByteArray& parameter : payload.left(separator).split(':'))
        if (parameter.startsWith("id="))
            key = parameter.mid(3).left(256);
    key += '\n' + address;
    for (auto it = m_hyperlinks.rbegin(); it != m_hyperlinks.rend(); ++it) {
        if (it->key == key) {
            m_penStyle.hyperlink = it->id;
            return;
        }
        if (std::distance(m_hyperlinks.rbegin(), it) > 16)
            break; // only recent links are looked at: a program reuses the one it just drew
    }
    if (static_cast<int>(m_hyperlinks.size()) >= maximumHyperlinks)
        m_hyperlinks.pop_front();
    m_hyperlinks.push_back({m_nextHyperlinkId, key, address});
    m_penStyle.hyperlink = m_nextHyperlinkId++;
    if (m_nextHyperlinkId == 0)
        m_nextHyperlinkId = 1;
}

QByteArray TerminalEmulator::hyperlink(std::uint32_t id) const
{
    if (id == 0 || m_hyperlinks.empty() || id < m_hyperlinks.front().id || id > m_hyperlinks.back().id)
        return {};
    // Ids are consecutive in the table (the oldest are dropped first).
    const std::size_t index = id - m_hyperlinks.front().id;
    return index < m_hyperlinks.size() && m_hyperlinks[index].id == id ? m_hyperlinks[index].address : QByteArray();
}

// OSC 52 ; targets ; base64 text. Only writing is supported, and only when allowed: a query
// ("?") would hand the clipboard to whatever runs in the terminal, a remote host included.
// The text always goes to the clipboard; naming "p" (primary) or "s" (the selection) among
// the targets puts it in the primary selection too.
void TerminalEmulator::writeClipboard(const QByteArray& payload)
{
    const qsizetype separator = payload.indexOf(';');
    if (!m_clipboardWriteAllowed || separator < 0 || !m_listener)
        return;
    const QByteArray targets = payload.left(separator);
    const QByteArray data = payload.mid(separator + 1);
    if (data == "?" || data.size() / 4 * 3 > maximumClipboardText + 3)
        return;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > maximumClipboardText)
        return;
    const bool selection = targets.contains('p') || targets.contains('s');
    QString text = QString::fromUtf8(decoded.decoded);
    // Control characters other than tab and line breaks could run commands when pasted.
    text.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0);
    });
    m_listener->terminalClipboardWriteRequested(text, selection);
}

// OSC 4 ; index ; colour ... and OSC 10/11/12 ; colour ...: the program sets colours.
void TerminalEmulator::setColors(int code, const QByteArray& parameters)
{
    const QList<QByteArray> fields = parameters.split(';');
    bool changed = false;
    if (code == 4) {
        for (qsizetype i = 0; i + 1 < fields.size() && i < 2 * maximumColorAnswers; i += 2) {
            const int index = parseNumber(fields[i]);
            const std::optional<TerminalRgb> color = TerminalPalette::parseColorSpecification(fields[i + 1]);
            if (index >= 0 && index <= 255 && color) {
                m_palette.setProgramColor(index, *color);
                changed = true;
            }
        }
    } else {
        for (qsizetype i = 0; i < fields.size() && code + i <= 12; ++i) {
            const std::optional<TerminalRgb> color = TerminalPalette::parseColorSpecification(fields[i]);
            if (!color)
                continue;
            const int which = code + static_cast<int>(i);
            m_palette.setProgramColor(which == 10 ? TerminalPalette::Special::Foreground
                                          : which == 11 ? TerminalPalette::Special::Background
                                                        : TerminalPalette::Special::Cursor,
                                      *color);
            changed = true;
        }
    }
    if (changed)
        damageAll();
}

void TerminalEmulator::answerColorQuery(int code, const QByteArray& parameters, bool bell)
{
    const QByteArray end = bell ? QByteArray("\x07") : QByteArray("\x1b\\");
    const QList<QByteArray> fields = parameters.split(';');
    QByteArray answer;
    int answers = 0;
    if (code == 4) {
        // Pairs of palette index and colour; "?" asks for the colour.
        for (qsizetype i = 0; i + 1 < fields.size() && answers < maximumColorAnswers; i += 2) {
            const int index = parseNumber(fields[i]);
            if (index < 0 || index > 255 || fields[i + 1] != "?")
                continue;
            answer += "\x1b]4;" + QByteArray::number(index) + ';' + colorReplyValue(m_palette.paletteColor(index)) + end;
            ++answers;
        }
    } else {
        // OSC 10 ; ? ; ? asks for the foreground and then the background, and so on.
        for (qsizetype i = 0; i < fields.size() && code + i <= 12; ++i) {
            if (fields[i] != "?")
                continue;
            const int which = code + static_cast<int>(i);
            const TerminalRgb color = which == 10 ? m_palette.defaultForeground()
                : which == 11                     ? m_palette.defaultBackground()
                                                  : m_palette.cursorColor();
            answer += "\x1b]" + QByteArray::number(which) + ';' + colorReplyValue(color) + end;
        }
    }
    reply(answer);
}

// --- Input ---

namespace {

// How the kitty keyboard protocol writes a key that is not a character: CSI code u, CSI code ~
// or CSI 1 letter (the 1 left out when nothing follows it).
struct KittyForm {
    int code;
    char final;
};

KittyForm kittyForm(TerminalKey key)
{
    const int index = static_cast<int>(key);
    if (key >= TerminalKey::F13 && key <= TerminalKey::F35)
        return {57376 + index - static_cast<int>(TerminalKey::F13), 'u'};
    if (key >= TerminalKey::LeftShift && key <= TerminalKey::IsoLevel5Shift)
        return {57441 + index - static_cast<int>(TerminalKey::LeftShift), 'u'};
    switch (key) {
    case TerminalKey::Enter: return {13, 'u'};
    case TerminalKey::Tab: return {9, 'u'};
    case TerminalKey::Backspace: return {127, 'u'};
    case TerminalKey::Escape: return {27, 'u'};
    case TerminalKey::Up: return {1, 'A'};
    case TerminalKey::Down: return {1, 'B'};
    case TerminalKey::Right: return {1, 'C'};
    case TerminalKey::Left: return {1, 'D'};
    case TerminalKey::Home: return {1, 'H'};
    case TerminalKey::End: return {1, 'F'};
    case TerminalKey::Insert: return {2, '~'};
    case TerminalKey::Delete: return {3, '~'};
    case TerminalKey::PageUp: return {5, '~'};
    case TerminalKey::PageDown: return {6, '~'};
    case TerminalKey::Begin: return {1, 'E'};
    case TerminalKey::F1: return {1, 'P'};
    case TerminalKey::F2: return {1, 'Q'};
    case TerminalKey::F3: return {13, '~'}; // CSI R would read as a cursor position report
    case TerminalKey::F4: return {1, 'S'};
    case TerminalKey::F5: return {15, '~'};
    case TerminalKey::F6: return {17, '~'};
    case TerminalKey::F7: return {18, '~'};
    case TerminalKey::F8: return {19, '~'};
    case TerminalKey::F9: return {20, '~'};
    case TerminalKey::F10: return {21, '~'};
    case TerminalKey::F11: return {23, '~'};
    case TerminalKey::F12: return {24, '~'};
    case TerminalKey::CapsLock: return {57358, 'u'};
    case TerminalKey::ScrollLock: return {57359, 'u'};
    case TerminalKey::NumLock: return {57360, 'u'};
    case TerminalKey::PrintScreen: return {57361, 'u'};
    case TerminalKey::Pause: return {57362, 'u'};
    case TerminalKey::Menu: return {57363, 'u'};
    default: break;
    }
    return {0, 'u'};
}

// The kitty protocol's codes of the numeric keypad's keys (0 for a key it has none for, such as
// the middle key, which keeps CSI E).
int keypadKeyCode(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return 57414;
    case TerminalKey::Left: return 57417;
    case TerminalKey::Right: return 57418;
    case TerminalKey::Up: return 57419;
    case TerminalKey::Down: return 57420;
    case TerminalKey::PageUp: return 57421;
    case TerminalKey::PageDown: return 57422;
    case TerminalKey::Home: return 57423;
    case TerminalKey::End: return 57424;
    case TerminalKey::Insert: return 57425;
    case TerminalKey::Delete: return 57426;
    default: return 0;
    }
}

int keypadCharacterCode(char32_t character)
{
    if (character >= '0' && character <= '9')
        return 57399 + static_cast<int>(character - '0');
    switch (character) {
    case '.': return 57409;
    case '/': return 57410;
    case '*': return 57411;
    case '-': return 57412;
    case '+': return 57413;
    case '=': return 57415;
    case ',': return 57416;
    default: return 0;
    }
}

// Keys xterm's encoding has bytes for.
bool hasLegacyForm(TerminalKey key)
{
    return key <= TerminalKey::F12;
}

// The lock and modifier keys: reported only with "all keys as escape codes".
bool isModifierKey(TerminalKey key)
{
    return key >= TerminalKey::CapsLock;
}

// The modifier bit a modifier key holds down, 0 for the others.
int modifierBit(TerminalKey key)
{
    switch (key) {
    case TerminalKey::LeftShift:
    case TerminalKey::RightShift: return TerminalModifier::Shift;
    case TerminalKey::LeftControl:
    case TerminalKey::RightControl: return TerminalModifier::Control;
    case TerminalKey::LeftAlt:
    case TerminalKey::RightAlt: return TerminalModifier::Alt;
    case TerminalKey::LeftSuper:
    case TerminalKey::RightSuper: return TerminalModifier::Super;
    default: return 0;
    }
}

bool isTextCharacter(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

constexpr int keyModifierMask = TerminalModifier::Shift | TerminalModifier::Alt | TerminalModifier::Control | TerminalModifier::Super;
constexpr int legacyModifierMask = TerminalModifier::Shift | TerminalModifier::Alt | TerminalModifier::Control;

} // namespace

QByteArray TerminalEmulator::keyInput(TerminalKey key, int modifiers, TerminalKeyEventType type)
{
    TerminalKeyEvent event;
    event.key = key;
    event.modifiers = modifiers;
    event.type = type;
    return keyEventInput(event);
}

QByteArray TerminalEmulator::characterInput(char32_t character, int modifiers, TerminalKeyEventType type)
{
    TerminalKeyEvent event;
    event.character = character;
    event.modifiers = modifiers;
    event.type = type;
    if (!(modifiers & TerminalModifier::Control) && isTextCharacter(character))
        event.text = QString::fromUcs4(&character, 1);
    return keyEventInput(event);
}

QByteArray TerminalEmulator::keyEventInput(const TerminalKeyEvent& event)
{
    const int flags = keyboardFlags();
    int modifiers = event.modifiers & keyModifierMask;
    TerminalKeyEventType type = event.type;
    if (!(flags & 2)) {
        // Without "report event types" a release is not heard of and a repeat is a press.
        if (type == TerminalKeyEventType::Release)
            return {};
        type = TerminalKeyEventType::Press;
    }
    const bool allKeys = flags & 8;
    const bool disambiguate = flags & 1;

    if (event.key) {
        const TerminalKey key = *event.key;
        if (isModifierKey(key)) {
            if (!allKeys)
                return {};
            // The modifiers as they are after the event: a press adds its own, a release drops it.
            const int bit = modifierBit(key);
            modifiers = type == TerminalKeyEventType::Release ? (modifiers & ~bit) : (modifiers | bit);
        }
        // Under the protocol the keypad's keys that type nothing are told apart by codes of
        // their own, Enter included.
        if (event.keypad && (flags & (1 | 8))) {
            if (const int code = keypadKeyCode(key))
                return kittyKey(code, modifiers, 'u', type);
        }
        const bool textEditingKey = key == TerminalKey::Enter || key == TerminalKey::Tab || key == TerminalKey::Backspace;
        if (!hasLegacyForm(key) && !(flags & (1 | 8)))
            return {};
        // Enter, Tab and Backspace keep their bytes (a shell stays usable after a program left
        // the flags on) and report releases only when every key is an escape code.
        if (textEditingKey && type == TerminalKeyEventType::Release && !allKeys)
            return {};
        bool kitty = allKeys || type == TerminalKeyEventType::Release || !hasLegacyForm(key);
        if (!kitty && disambiguate)
            kitty = !textEditingKey || (modifiers & keyModifierMask) != 0;
        if (!kitty)
            return legacyKeyInput(key, modifiers & legacyModifierMask);
        const KittyForm form = kittyForm(key);
        return kittyKey(form.code, modifiers, form.final, type);
    }

    char32_t code = event.character;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    if (code >= 'A' && code <= 'Z') {
        code += 'a' - 'A';
        modifiers |= TerminalModifier::Shift;
    }
    const bool kitty = allKeys || type == TerminalKeyEventType::Release
        || (disambiguate && (modifiers & (TerminalModifier::Control | TerminalModifier::Alt | TerminalModifier::Super)));
    if (!kitty)
        return legacyCharacterInput(event);
    // The keypad's digits and operators have codes of their own (and no shifted key).
    const int keypadCode = event.keypad && (flags & (1 | 8)) ? keypadCharacterCode(code) : 0;
    // The key is the character without Shift; flag 4 adds the shifted one.
    char32_t shifted = 0;
    if ((flags & 4) && !keypadCode) {
        const char32_t upper = QChar::toUpper(code);
        if ((modifiers & TerminalModifier::Shift) && upper != code)
            shifted = upper;
    }
    QString text;
    if ((flags & 16) && type != TerminalKeyEventType::Release) {
        for (const char32_t c : event.text.toUcs4())
            if (isTextCharacter(c))
                text += QString::fromUcs4(&c, 1);
    }
    if (keypadCode)
        return kittyKey(keypadCode, modifiers, 'u', type, 0, text);
    const char32_t base = (flags & 4) && event.baseLayoutKey != code ? event.baseLayoutKey : 0;
    return kittyKey(static_cast<int>(code), modifiers, 'u', type, shifted, text, base);
}

QByteArray TerminalEmulator::legacyKeyInput(TerminalKey key, int modifiers) const
{
    const QByteArray prefix = (modifiers & TerminalModifier::Alt) ? QByteArray("\x1b") : QByteArray();
    // xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Control 4.
    const QByteArray modifier = modifiers ? QByteArray::number(1 + modifiers) : QByteArray();
    const auto cursorKey = [&](char final) -> QByteArray {
        if (!modifier.isEmpty())
            return "\x1b[1;" + modifier + final;
        return QByteArray(m_applicationCursorKeys ? "\x1bO" : "\x1b[") + final;
    };
    const auto tildeKey = [&](int code) -> QByteArray {
        return "\x1b[" + number(code) + (modifier.isEmpty() ? QByteArray() : ';' + modifier) + '~';
    };
    const auto functionKey = [&](char final) -> QByteArray {
        if (!modifier.isEmpty())
            return "\x1b[1;" + modifier + final;
        return QByteArray("\x1bO") + final;
    };
    switch (key) {
    case TerminalKey::Enter: return prefix + (m_newLineMode ? "\r\n" : "\r");
    case TerminalKey::Tab:
        if (modifiers & TerminalModifier::Shift)
            return prefix + "\x1b[Z";
        return prefix + '\t';
    case TerminalKey::Backspace: return prefix + ((modifiers & TerminalModifier::Control) ? '\x08' : '\x7f');
    case TerminalKey::Escape: return prefix + '\x1b';
    case TerminalKey::Up: return cursorKey('A');
    case TerminalKey::Down: return cursorKey('B');
    case TerminalKey::Right: return cursorKey('C');
    case TerminalKey::Left: return cursorKey('D');
    case TerminalKey::Home: return cursorKey('H');
    case TerminalKey::End: return cursorKey('F');
    case TerminalKey::Begin: return cursorKey('E');
    case TerminalKey::Insert: return tildeKey(2);
    case TerminalKey::Delete: return tildeKey(3);
    case TerminalKey::PageUp: return tildeKey(5);
    case TerminalKey::PageDown: return tildeKey(6);
    case TerminalKey::F1: return functionKey('P');
    case TerminalKey::F2: return functionKey('Q');
    case TerminalKey::F3: return functionKey('R');
    case TerminalKey::F4: return functionKey('S');
    case TerminalKey::F5: return tildeKey(15);
    case TerminalKey::F6: return tildeKey(17);
    case TerminalKey::F7: return tildeKey(18);
    case TerminalKey::F8: return tildeKey(19);
    case TerminalKey::F9: return tildeKey(20);
    case TerminalKey::F10: return tildeKey(21);
    case TerminalKey::F11: return tildeKey(23);
    case TerminalKey::F12: return tildeKey(24);
    default: break;
    }
    return {};
}

QByteArray TerminalEmulator::legacyCharacterInput(const TerminalKeyEvent& event) const
{
    const int modifiers = event.modifiers & legacyModifierMask;
    const char32_t character = event.character;
    const QByteArray prefix = (modifiers & TerminalModifier::Alt) ? QByteArray("\x1b") : QByteArray();
    if (modifiers & TerminalModifier::Control) {
        if (const std::optional<char> control = controlByte(character))
            return prefix + *control;
    }
    if (!event.text.isEmpty())
        return prefix + event.text.toUtf8();
    if ((modifiers & TerminalModifier::Shift) && character >= 'a' && character <= 'z')
        return prefix + static_cast<char>(character - ('a' - 'A'));
    return prefix + utf8(character);
}

// CSI code[:shifted] [; modifiers[:event type]] [; text as code points] final. Fields that say
// nothing are left out: the modifiers of a plain press, a lone 1 before a letter.
QByteArray TerminalEmulator::kittyKey(int code, int modifiers, char final, TerminalKeyEventType type, char32_t shifted,
                                      const QString& text, char32_t baseLayoutKey) const
{
    const bool eventType = type != TerminalKeyEventType::Press;
    const bool modifierField = modifiers != 0 || eventType;
    QByteArray bytes = "\x1b[";
    if (code != 1 || shifted || baseLayoutKey || modifierField || !text.isEmpty())
        bytes += number(code);
    if (shifted || baseLayoutKey)
        bytes += ':' + (shifted ? number(static_cast<int>(shifted)) : QByteArray());
    if (baseLayoutKey)
        bytes += ':' + number(static_cast<int>(baseLayoutKey));
    if (modifierField || !text.isEmpty())
        bytes += ';';
    if (modifierField)
        bytes += number(1 + modifiers);
    if (eventType)
        bytes += type == TerminalKeyEventType::Repeat ? ":2" : ":3";
    if (!text.isEmpty()) {
        bytes += ';';
        bool first = true;
        for (const char32_t c : text.toUcs4()) {
            if (!first)
                bytes += ':';
            bytes += number(static_cast<int>(c));
            first = false;
        }
    }
    return bytes + final;
}

QByteArray TerminalEmulator::pasteInput(const QString& text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QByteArray body = normalized.toUtf8();
    // Pasted text must not be able to end the bracket and have the rest run as typed keys.
    while (body.contains("\x1b[201~") || body.contains("\x1b[200~")) {
        body.replace("\x1b[201~", "");
        body.replace("\x1b[200~", "");
    }
    if (!m_bracketedPaste)
        return body;
    return "\x1b[200~" + body + "\x1b[201~";
}

TerminalPixelPoint TerminalEmulator::reportedMousePosition(ScreenPoint cell, std::optional<TerminalPixelPoint> pixel) const
{
    if (m_mouseEncoding != TerminalMouseEncoding::SgrPixels)
        return {cell.column, cell.row};
    const TerminalPixelPoint at = pixel.value_or(TerminalPixelPoint{cell.column * m_cellPixelWidth, cell.row * m_cellPixelHeight});
    return {std::clamp(at.x, 0, m_columns * m_cellPixelWidth - 1), std::clamp(at.y, 0, m_rows * m_cellPixelHeight - 1)};
}

// The report of a button (0 left, 1 middle, 2 right, 3 none / released, 64/65 wheel) in the
// encoding the program chose.
QByteArray TerminalEmulator::mouseReport(int button, bool pressed, bool motion, ScreenPoint cell, int modifiers,
                                         std::optional<TerminalPixelPoint> pixel)
{
    int code = button;
    if (!m_x10Mouse) {
        if (modifiers & TerminalModifier::Shift)
            code |= 4;
        if (modifiers & TerminalModifier::Alt)
            code |= 8;
        if (modifiers & TerminalModifier::Control)
            code |= 16;
    }
    if (motion)
        code |= 32;
    const TerminalPixelPoint position = reportedMousePosition(cell, pixel);
    m_lastMousePosition = position;
    // Reports count from 1, pixels as well as cells (as xterm's SGR-pixel reports do).
    const int x = position.x + 1;
    const int y = position.y + 1;
    switch (m_mouseEncoding) {
    case TerminalMouseEncoding::Sgr:
    case TerminalMouseEncoding::SgrPixels:
        return "\x1b[<" + number(code) + ';' + number(x) + ';' + number(y) + (pressed ? 'M' : 'm');
    case TerminalMouseEncoding::Urxvt:
        return "\x1b[" + number((pressed ? code : (code & ~3) | 3) + 32) + ';' + number(x) + ';' + number(y) + 'M';
    case TerminalMouseEncoding::Utf8: {
        if (x > 2015 || y > 2015)
            return {};
        const int releaseCode = pressed ? code : (code & ~3) | 3;
        return "\x1b[M" + utf8(static_cast<char32_t>(32 + releaseCode)) + utf8(static_cast<char32_t>(32 + x))
            + utf8(static_cast<char32_t>(32 + y));
    }
    case TerminalMouseEncoding::Default:
        break;
    }
    if (x > 223 || y > 223)
        return {};
    const int releaseCode = pressed ? code : (code & ~3) | 3;
    QByteArray bytes("\x1b[M");
    bytes += static_cast<char>(32 + releaseCode);
    bytes += static_cast<char>(32 + x);
    bytes += static_cast<char>(32 + y);
    return bytes;
}

QByteArray TerminalEmulator::mouseButtonInput(int button, bool pressed, ScreenPoint cell, int modifiers,
                                              std::optional<TerminalPixelPoint> pixel)
{
    if (m_mouseTracking == TerminalMouseTracking::None || button < 1 || button > 5)
        return {};
    cell.row = std::clamp(cell.row, 0, m_rows - 1);
    cell.column = std::clamp(cell.column, 0, m_columns - 1);
    if (button >= 4) {
        // Wheel: presses only.
        if (!pressed || m_x10Mouse)
            return {};
        return mouseReport(64 + button - 4, true, false, cell, modifiers, pixel);
    }
    const int bit = 1 << (button - 1);
    if (pressed)
        m_mouseButtonsDown |= bit;
    else
        m_mouseButtonsDown &= ~bit;
    if (!pressed && m_x10Mouse)
        return {};
    return mouseReport(button - 1, pressed, false, cell, modifiers, pixel);
}

QByteArray TerminalEmulator::mouseMoveInput(ScreenPoint cell, int modifiers, std::optional<TerminalPixelPoint> pixel)
{
    if (m_mouseTracking == TerminalMouseTracking::None || m_mouseTracking == TerminalMouseTracking::Click)
        return {};
    if (m_mouseTracking == TerminalMouseTracking::Drag && m_mouseButtonsDown == 0)
        return {};
    cell.row = std::clamp(cell.row, 0, m_rows - 1);
    cell.column = std::clamp(cell.column, 0, m_columns - 1);
    if (m_lastMousePosition == reportedMousePosition(cell, pixel))
        return {};
    int button = 3;
    for (int i = 0; i < 3; ++i)
        if (m_mouseButtonsDown & (1 << i)) {
            button = i;
            break;
        }
    return mouseReport(button, true, true, cell, modifiers, pixel);
}

QByteArray TerminalEmulator::focusInput(bool focused)
{
    if (!m_focusEvents)
        return {};
    return focused ? QByteArray("\x1b[I") : QByteArray("\x1b[O");
}

std::size_t TerminalEmulator::memoryUsage() const
{
    std::size_t links = 0;
    for (const Hyperlink& link : m_hyperlinks)
        links += sizeof(Hyperlink) + static_cast<std::size_t>(link.key.capacity() + link.address.capacity());
    return sizeof(*this) + m_primary->memoryUsage() + m_alternate->memoryUsage() + m_parser.memoryUsage()
        + m_tabStops.capacity() + links;
}
