#include "Platform/Terminal/TerminalEmulator.h"

#include "Platform/Terminal/TerminalEmulatorListener.h"

#include <QList>

#include <vterm.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int maximumColumns = 4096;
constexpr int maximumRows = 2048;
constexpr int maximumCombining = 16;
constexpr int maximumColorAnswers = 256;

TerminalColor toTerminalColor(const VTermColor& color, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return TerminalColor::defaultColor();
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::palette(color.indexed.idx);
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermKey toVTermKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    const int function = static_cast<int>(key) - static_cast<int>(TerminalKey::F1) + 1;
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(function));
}

// libvterm 0.1.4 encodes every modified key it has no legacy byte for as CSI <code>;<mod> u,
// which shells print as garbage.
bool isCsiU(const QByteArray& bytes)
{
    return bytes.size() > 3 && bytes.startsWith("\x1b[") && bytes.endsWith('u');
}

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

// The length of the UTF-8 sequence a lead byte starts (1 for ASCII and stray bytes).
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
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

} // namespace

// The libvterm state-layer callbacks, forwarding to the emulator.
struct TerminalEmulatorCallbacks {
    static TerminalEmulator* self(void* user) { return static_cast<TerminalEmulator*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        TerminalEmulator* emulator = self(user);
        emulator->m_guard.notePrinted(info->chars, info->width);
        // Most glyphs are one narrow character in the middle of the row last written to.
        if (info->width == 1 && info->chars[1] == 0 && pos.row == emulator->m_cachedRow && pos.col > 0
            && pos.col < emulator->m_columns - 1
            && emulator->m_cachedLine->putNarrowCharacter(pos.col, info->chars[0], emulator->m_pen)) {
            emulator->m_wrapCandidate = 0;
            return 1;
        }
        char32_t codepoints[maximumCombining];
        int count = 0;
        while (count < maximumCombining && info->chars[count])
            codepoints[count] = info->chars[count], ++count;
        if (count == 0)
            return 1;
        emulator->putGlyph(codepoints, count, info->width, {pos.row, pos.col});
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        self(user)->moveCursor({pos.row, pos.col}, visible != 0);
        return 1;
    }
    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        self(user)->scrollRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward);
        return 1;
    }
    static int moverect(VTermRect, VTermRect, void*) { return 1; }
    static int erase(VTermRect rect, int, void* user)
    {
        self(user)->eraseRect(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
        return 1;
    }
    static int initpen(void* user)
    {
        self(user)->initPen();
        return 1;
    }
    static int setpenattr(VTermAttr attribute, VTermValue* value, void* user)
    {
        self(user)->setPenAttribute(attribute, value);
        return 1;
    }
    static int settermprop(VTermProp property, VTermValue* value, void* user)
    {
        self(user)->setTermProperty(property, value);
        return 1;
    }
    static int bell(void* user)
    {
        if (self(user)->m_listener)
            self(user)->m_listener->terminalBell();
        return 1;
    }
    static int resize(int rows, int columns, VTermPos* delta, void* user)
    {
        delta->row = self(user)->resizeScreens(rows, columns);
        return 1;
    }
    static int setlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

    static void output(const char* bytes, size_t size, void* user)
    {
        TerminalEmulator* emulator = self(user);
        if (emulator->m_capture)
            emulator->m_capture->append(bytes, static_cast<qsizetype>(size));
        else
            emulator->reply(QByteArray(bytes, static_cast<qsizetype>(size)));
    }

    static const VTermStateCallbacks table;
};

const VTermStateCallbacks TerminalEmulatorCallbacks::table = {
    TerminalEmulatorCallbacks::putglyph,
    TerminalEmulatorCallbacks::movecursor,
    TerminalEmulatorCallbacks::scrollrect,
    TerminalEmulatorCallbacks::moverect,
    TerminalEmulatorCallbacks::erase,
    TerminalEmulatorCallbacks::initpen,
    TerminalEmulatorCallbacks::setpenattr,
    TerminalEmulatorCallbacks::settermprop,
    TerminalEmulatorCallbacks::bell,
    TerminalEmulatorCallbacks::resize,
    TerminalEmulatorCallbacks::setlineinfo,
};

TerminalEmulator::TerminalEmulator(int columns, int rows, int historyLimit)
    : m_columns(std::clamp(columns, 1, maximumColumns))
    , m_rows(std::clamp(rows, 1, maximumRows))
{
    m_primary = std::make_unique<TerminalBuffer>(m_rows, m_columns, historyLimit, true, &m_nextLineId);
    m_alternate = std::make_unique<TerminalBuffer>(m_rows, m_columns, 0, false, &m_nextLineId);
    m_active = m_primary.get();
    m_damage.rows.assign(static_cast<std::size_t>(m_rows), 0);

    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, TerminalEmulatorCallbacks::output, this);
    m_state = vterm_obtain_state(m_vterm);
    vterm_state_set_callbacks(m_state, &TerminalEmulatorCallbacks::table, this);
    // Bold brightening is a drawing decision (TerminalPalette), not a change of the pen.
    vterm_state_set_bold_highbright(m_state, 0);
    vterm_state_reset(m_state, 1);
    takeDamage();
}

TerminalEmulator::~TerminalEmulator()
{
    vterm_free(m_vterm);
}

void TerminalEmulator::feed(const char* data, std::size_t size)
{
    if (size > 0)
        m_scanner.scan(data, size, *this);
}

void TerminalEmulator::writeToVterm(const char* data, std::size_t size)
{
    // Sequences the emulator writes itself end a held partial character.
    if (m_utf8TailLength > 0 && (data != m_utf8Tail)) {
        const int held = m_utf8TailLength;
        m_utf8TailLength = 0;
        vterm_input_write(m_vterm, m_utf8Tail, static_cast<std::size_t>(held));
    }
    vterm_input_write(m_vterm, data, size);
}

void TerminalEmulator::reply(const QByteArray& bytes)
{
    if (m_listener && !bytes.isEmpty())
        m_listener->terminalReply(bytes);
}

template <typename Function>
QByteArray TerminalEmulator::captureOutput(Function&& function)
{
    QByteArray bytes;
    QByteArray* previous = m_capture;
    m_capture = &bytes;
    function();
    m_capture = previous;
    return bytes;
}

// --- Size and history ---

void TerminalEmulator::resize(int columns, int rows)
{
    columns = std::clamp(columns, 1, maximumColumns);
    rows = std::clamp(rows, 1, maximumRows);
    if (columns == m_columns && rows == m_rows)
        return;
    vterm_set_size(m_vterm, rows, columns);
    // libvterm 0.1.4 keeps margins that no longer fit; xterm resets them on a resize.
    resetMargins();
}

void TerminalEmulator::resetMargins()
{
    VTermPos at;
    vterm_state_get_cursorpos(m_state, &at);
    writeToVterm(m_leftRightMarginMode ? "\x1b[r\x1b[s" : "\x1b[r");
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", std::clamp(at.row, 0, m_rows - 1) + 1, std::clamp(at.col, 0, m_columns - 1) + 1);
    writeToVterm(move);
}

// libvterm 0.1.4 restores a saved cursor without checking that it still fits the screen, and
// then writes past its own arrays; put it back on the screen before anything else is parsed.
void TerminalEmulator::keepCursorOnScreen()
{
    VTermPos at;
    vterm_state_get_cursorpos(m_state, &at);
    if (at.row < 0 || at.row >= m_rows || at.col < 0 || at.col >= m_columns) {
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", std::clamp(at.row, 0, m_rows - 1) + 1, std::clamp(at.col, 0, m_columns - 1) + 1);
        writeToVterm(move);
        vterm_state_get_cursorpos(m_state, &at);
    }
    moveCursor({at.row, at.col}, m_cursorVisible);
}

int TerminalEmulator::resizeScreens(int rows, int columns)
{
    forgetCachedRow();
    TerminalBuffer* other = m_active == m_primary.get() ? m_alternate.get() : m_primary.get();
    const int delta = m_active->resize(rows, columns, m_cursor.row);
    const int otherDelta = other->resize(rows, columns, other == m_primary.get() ? m_primaryCursor.row : rows - 1);
    if (other == m_primary.get())
        m_primaryCursor.row = std::clamp(m_primaryCursor.row + otherDelta, 0, rows - 1);
    m_rows = rows;
    m_columns = columns;
    m_wrapCandidate = 0;
    m_damage.rows.assign(static_cast<std::size_t>(m_rows), 0);
    damageAll();
    return delta;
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

// --- libvterm callbacks ---

void TerminalEmulator::putGlyph(const char32_t* codepoints, int count, int width, ScreenPoint at)
{
    if (at.row < 0 || at.row >= m_rows)
        return;
    if (at.row != m_cachedRow) {
        m_cachedRow = at.row;
        m_cachedLine = &m_active->screenLine(at.row);
        m_damage.rows[static_cast<std::size_t>(at.row)] = 1;
        m_hasDamage = true;
    }
    TerminalLine& line = *m_cachedLine;
    line.putCharacter(at.column, codepoints, count, width, m_pen);
    if (at.column == 0 && m_wrapCandidate != 0 && at.row > 0) {
        TerminalLine& previous = m_active->screenLine(at.row - 1);
        if (previous.id() == m_wrapCandidate)
            previous.setWrapped(true);
    }
    m_wrapCandidate = at.column + std::max(width, 1) >= m_columns ? line.id() : 0;
}

void TerminalEmulator::moveCursor(ScreenPoint to, bool visible)
{
    Q_UNUSED(visible)
    if (m_wrapCandidate != 0) {
        // libvterm reports the cursor at the last column after writing there (the pending
        // wrap); anything else is a real movement and the next line is a new line.
        const bool pending = to.column == m_columns - 1 && to.row >= 0 && to.row < m_rows
            && m_active->screenLine(to.row).id() == m_wrapCandidate;
        if (!pending)
            m_wrapCandidate = 0;
    }
    m_cursor = {std::clamp(to.row, 0, m_rows - 1), std::clamp(to.column, 0, m_columns - 1)};
    m_damage.cursor = true;
    m_hasDamage = true;
}

void TerminalEmulator::scrollRect(int top, int bottom, int left, int right, int down, int rightward)
{
    forgetCachedRow();
    if (rightward == 0 && left == 0 && right >= m_columns) {
        if (down > 0) {
            m_active->scrollUp(top, bottom, down, m_pen.background);
            if (top == 0 && bottom >= m_rows) {
                // A whole-screen scroll damages every row; counting it is enough.
                m_damage.scrolledLines += std::min(down, m_rows);
                m_hasDamage = true;
                return;
            }
        } else if (down < 0) {
            m_active->scrollDown(top, bottom, -down, m_pen.background);
        }
    } else {
        m_active->scrollRectangle(top, bottom, left, right, down, rightward, m_pen.background);
    }
    damageRows(top, bottom);
}

void TerminalEmulator::eraseRect(int top, int bottom, int left, int right)
{
    m_active->erase(top, bottom, left, right, m_pen.background);
    damageRows(top, bottom);
}

void TerminalEmulator::initPen()
{
    // The pen holds only pen attributes, so TerminalLine can copy them into cells as they are.
    m_pen = TerminalCell();
}

void TerminalEmulator::setPenAttribute(int attribute, const void* rawValue)
{
    const auto* value = static_cast<const VTermValue*>(rawValue);
    const auto setFlag = [this](std::uint16_t flag, bool on) {
        m_pen.setAttributes(on ? (m_pen.attributes() | flag) : (m_pen.attributes() & ~flag));
    };
    switch (attribute) {
    case VTERM_ATTR_BOLD: setFlag(TerminalAttribute::Bold, value->boolean); break;
    case VTERM_ATTR_ITALIC: setFlag(TerminalAttribute::Italic, value->boolean); break;
    case VTERM_ATTR_BLINK: setFlag(TerminalAttribute::Blink, value->boolean); break;
    case VTERM_ATTR_REVERSE: setFlag(TerminalAttribute::Reverse, value->boolean); break;
    case VTERM_ATTR_STRIKE: setFlag(TerminalAttribute::Strike, value->boolean); break;
    case VTERM_ATTR_UNDERLINE:
        m_pen.setAttributes(static_cast<std::uint16_t>((m_pen.attributes() & ~TerminalAttribute::UnderlineMask)
                                                       | ((std::clamp(value->number, 0, 3) << 2) & TerminalAttribute::UnderlineMask)));
        break;
    case VTERM_ATTR_FOREGROUND: m_pen.foreground = toTerminalColor(value->color, true); break;
    case VTERM_ATTR_BACKGROUND: m_pen.background = toTerminalColor(value->color, false); break;
    default: break;
    }
}

void TerminalEmulator::setTermProperty(int property, const void* rawValue)
{
    const auto* value = static_cast<const VTermValue*>(rawValue);
    switch (property) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = value->boolean != 0;
        m_damage.cursor = true;
        m_hasDamage = true;
        break;
    case VTERM_PROP_CURSORBLINK:
        m_cursorBlinking = value->boolean != 0;
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursorShape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursorShape::Underline
            : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT           ? TerminalCursorShape::Bar
                                                                         : TerminalCursorShape::Block;
        m_damage.cursor = true;
        m_hasDamage = true;
        break;
    case VTERM_PROP_ALTSCREEN:
        m_vtermAlternateScreen = value->boolean != 0;
        setAlternateScreen(m_vtermAlternateScreen);
        break;
    case VTERM_PROP_REVERSE:
        m_reverseVideo = value->boolean != 0;
        damageAll();
        break;
    case VTERM_PROP_MOUSE: {
        const TerminalMouseTracking tracking = value->number == VTERM_PROP_MOUSE_CLICK ? TerminalMouseTracking::Click
            : value->number == VTERM_PROP_MOUSE_DRAG                               ? TerminalMouseTracking::Drag
            : value->number == VTERM_PROP_MOUSE_MOVE                               ? TerminalMouseTracking::Motion
                                                                                   : TerminalMouseTracking::None;
        if (tracking != m_mouseTracking) {
            m_mouseTracking = tracking;
            if (m_listener)
                m_listener->terminalMouseModeChanged();
        }
        break;
    }
    default:
        // Titles come from our own OSC handling: libvterm 0.1.4 truncates split ones.
        break;
    }
}

void TerminalEmulator::setAlternateScreen(bool active)
{
    if (active == isAlternateScreenActive())
        return;
    forgetCachedRow();
    if (active) {
        m_primaryCursor = m_cursor;
        m_active = m_alternate.get();
    } else {
        m_active = m_primary.get();
    }
    m_wrapCandidate = 0;
    damageAll();
    if (m_listener)
        m_listener->terminalAlternateScreenChanged(active);
}

void TerminalEmulator::setMouseEncoding(TerminalMouseEncoding encoding)
{
    if (encoding == m_mouseEncoding)
        return;
    m_mouseEncoding = encoding;
    if (m_listener)
        m_listener->terminalMouseModeChanged();
}

// --- Stream scanner sink ---

void TerminalEmulator::forward(const char* data, std::size_t size)
{
    m_guard.feed(data, size, *this);
}

int TerminalEmulator::cellsLeftOnScreen() const
{
    return (m_rows - m_cursor.row - 1) * m_columns + (m_columns - m_cursor.column);
}

void TerminalEmulator::guardedBytes(const char* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (m_utf8TailLength > 0) {
        // Complete the held sequence with the continuation bytes that start this run and
        // write it alone (a lone complete sequence is decoded correctly).
        const auto lead = static_cast<unsigned char>(m_utf8Tail[0]);
        const int length = utf8SequenceLength(lead);
        while (m_utf8TailLength < length && size > 0 && (bytes[0] & 0xC0) == 0x80) {
            m_utf8Tail[m_utf8TailLength++] = static_cast<char>(bytes[0]);
            ++data;
            ++bytes;
            --size;
        }
        if (m_utf8TailLength < length && size == 0)
            return;
        writeToVterm(m_utf8Tail, static_cast<std::size_t>(m_utf8TailLength));
        m_utf8TailLength = 0;
    }
    if (size == 0)
        return;

    // Hold back a sequence that this run cuts off.
    std::size_t start = size;
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        if ((bytes[size - back] & 0xC0) != 0x80) {
            start = size - back;
            break;
        }
    }
    if (start < size) {
        const int length = utf8SequenceLength(bytes[start]);
        const auto have = static_cast<int>(size - start);
        if (length > 1 && have < length) {
            std::memcpy(m_utf8Tail, data + start, static_cast<std::size_t>(have));
            m_utf8TailLength = have;
            size = start;
        }
    }
    if (size > 0)
        writeToVterm(data, size);
}

void TerminalEmulator::oscSequence(const QByteArray& body, TerminalStreamScanner::OscTerminator terminator)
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
        if (separator >= 0)
            answerColorQuery(command, payload, terminator);
        break;
    default:
        break;
    }
    if (m_listener)
        m_listener->terminalOscSequence(body);
}

void TerminalEmulator::answerColorQuery(int code, const QByteArray& parameters, TerminalStreamScanner::OscTerminator terminator)
{
    const QByteArray end = terminator == TerminalStreamScanner::OscTerminator::Bell ? QByteArray("\x07") : QByteArray("\x1b\\");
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

void TerminalEmulator::privateModeChanged(int mode, bool set)
{
    switch (mode) {
    case 1:
        m_applicationCursorKeys = set;
        break;
    case 47:
        // libvterm 0.1.4 ignores the oldest alternate-screen mode: switch without clearing.
        setAlternateScreen(set);
        break;
    case 6:
    case 1048:
    case 1049:
        keepCursorOnScreen();
        break;
    case 69:
        m_leftRightMarginMode = set;
        break;
    case 1005:
        setMouseEncoding(set ? TerminalMouseEncoding::Utf8 : TerminalMouseEncoding::Default);
        break;
    case 1006:
        setMouseEncoding(set ? TerminalMouseEncoding::Sgr : TerminalMouseEncoding::Default);
        break;
    case 1015:
        setMouseEncoding(set ? TerminalMouseEncoding::Urxvt : TerminalMouseEncoding::Default);
        break;
    case 2004:
        m_bracketedPaste = set;
        break;
    case 2026:
        m_synchronizedOutput = set;
        break;
    default:
        break;
    }
}

void TerminalEmulator::clearScrollbackRequested()
{
    clearHistory();
}

void TerminalEmulator::cursorSequenceForwarded(char final, const std::vector<int>& parameters)
{
    const auto parameter = [&](std::size_t index, int fallback) {
        return index < parameters.size() && parameters[index] > 0 ? parameters[index] : fallback;
    };
    // xterm ignores margins that do not fit the screen; libvterm 0.1.4 takes them.
    if (final == 'r') {
        const int top = parameter(0, 1);
        const int bottom = parameter(1, m_rows);
        if (top >= bottom || bottom > m_rows)
            resetMargins();
    } else if (final == 's' && m_leftRightMarginMode) {
        const int left = parameter(0, 1);
        const int right = parameter(1, m_columns);
        if (left >= right || right > m_columns)
            resetMargins();
    }
    keepCursorOnScreen();
}

void TerminalEmulator::softResetRequested()
{
    // DECSTR as xterm does it, spelled out in sequences libvterm carries out correctly: cursor
    // shown, insert and origin modes off, autowrap on, normal keypad and cursor keys, no
    // margins, ASCII character sets, default pen, saved cursor at home. The cursor stays.
    const ScreenPoint at = m_cursor;
    writeToVterm("\x1b[?25h\x1b[4l\x1b[?6l\x1b[?7h\x1b>\x1b[?1l\x1b[r\x1b(B\x1b)B\x0f\x1b[m\x1b[H\x1b" "7");
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", at.row + 1, at.column + 1);
    writeToVterm(move);
    m_applicationCursorKeys = false;
}

void TerminalEmulator::fullResetRequested()
{
    if (m_vtermAlternateScreen)
        writeToVterm("\x1b[?1049l");
    setAlternateScreen(false);
    writeToVterm("\x1b" "c");
    m_guard.forgetPrinted();
    // libvterm 0.1.4 keeps these across RIS.
    writeToVterm("\x1b[?1l\x1b[?2004l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1004l\x1b[?1005l\x1b[?1006l\x1b[?1015l");
    m_applicationCursorKeys = false;
    m_bracketedPaste = false;
    m_leftRightMarginMode = false;
    m_synchronizedOutput = false;
    setMouseEncoding(TerminalMouseEncoding::Default);
    m_wrapCandidate = 0;
    damageAll();
}

// --- Input ---

QByteArray TerminalEmulator::keyInput(TerminalKey key, int modifiers)
{
    modifiers &= TerminalModifier::Shift | TerminalModifier::Alt | TerminalModifier::Control;
    const QByteArray prefix = (modifiers & TerminalModifier::Alt) ? QByteArray("\x1b") : QByteArray();
    if (key == TerminalKey::Backspace && (modifiers & TerminalModifier::Control))
        return prefix + '\x08';
    const VTermKey vtermKey = toVTermKey(key);
    QByteArray bytes = captureOutput([&] { vterm_keyboard_key(m_vterm, vtermKey, static_cast<VTermModifier>(modifiers)); });
    if (isCsiU(bytes)) {
        const int alt = modifiers & TerminalModifier::Alt;
        bytes = captureOutput([&] { vterm_keyboard_key(m_vterm, vtermKey, static_cast<VTermModifier>(alt)); });
    }
    return bytes;
}

QByteArray TerminalEmulator::characterInput(char32_t character, int modifiers)
{
    modifiers &= TerminalModifier::Shift | TerminalModifier::Alt | TerminalModifier::Control;
    if (character == 0 || character > 0x10FFFF)
        return {};
    const QByteArray prefix = (modifiers & TerminalModifier::Alt) ? QByteArray("\x1b") : QByteArray();
    if (modifiers & TerminalModifier::Control) {
        if (const std::optional<char> control = controlByte(character))
            return prefix + *control;
    }
    // libvterm 0.1.4 writes Alt plus a non-ASCII character as ESC and one truncated byte.
    if (modifiers == TerminalModifier::Alt)
        return prefix + utf8(character);
    QByteArray bytes = captureOutput([&] { vterm_keyboard_unichar(m_vterm, character, static_cast<VTermModifier>(modifiers)); });
    if (isCsiU(bytes))
        bytes = prefix + utf8(character);
    return bytes;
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
    QByteArray bytes = captureOutput([&] { vterm_keyboard_start_paste(m_vterm); });
    bytes += body;
    bytes += captureOutput([&] { vterm_keyboard_end_paste(m_vterm); });
    return bytes;
}

QByteArray TerminalEmulator::mouseButtonInput(int button, bool pressed, ScreenPoint cell, int modifiers)
{
    // libvterm 0.1.4 reports buttons even when no mouse mode is on.
    if (m_mouseTracking == TerminalMouseTracking::None || button < 1 || button > 5)
        return {};
    cell.row = std::clamp(cell.row, 0, m_rows - 1);
    cell.column = std::clamp(cell.column, 0, m_columns - 1);
    const auto mods = static_cast<VTermModifier>(modifiers & 7);
    return captureOutput([&] {
        vterm_mouse_move(m_vterm, cell.row, cell.column, mods);
        vterm_mouse_button(m_vterm, button, pressed, mods);
    });
}

QByteArray TerminalEmulator::mouseMoveInput(ScreenPoint cell, int modifiers)
{
    if (m_mouseTracking == TerminalMouseTracking::None)
        return {};
    cell.row = std::clamp(cell.row, 0, m_rows - 1);
    cell.column = std::clamp(cell.column, 0, m_columns - 1);
    return captureOutput([&] { vterm_mouse_move(m_vterm, cell.row, cell.column, static_cast<VTermModifier>(modifiers & 7)); });
}

QByteArray TerminalEmulator::focusInput(bool focused)
{
    return captureOutput([&] {
        if (focused)
            vterm_state_focus_in(m_state);
        else
            vterm_state_focus_out(m_state);
    });
}

std::size_t TerminalEmulator::memoryUsage() const
{
    return sizeof(*this) + m_primary->memoryUsage() + m_alternate->memoryUsage();
}
