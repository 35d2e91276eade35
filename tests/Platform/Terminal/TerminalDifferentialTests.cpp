// Differential test: random well-formed streams (text, SGR, cursor moves, erases, insertions
// and deletions, scroll regions, the alternate screen) go through the emulator and through
// libvterm's own screen, which serves as the reference; both must show the same characters,
// colours and attributes and put the cursor in the same place.
//
// The generator keeps to what both implement the same way (xterm's documented behaviour):
// no relative cursor moves while a scrolling region is set (libvterm does not stop them at
// the margins), no ICH and DCH then either (libvterm keeps DEC's rule that they do nothing
// outside the region, xterm limits them by the left and right margins only), no double-width
// characters (their width tables differ at the edges), and line feeds, erases and edits only
// after the cursor was placed (libvterm keeps a pending wrap across LF, IND, RI and the erase
// functions, xterm cancels it).
#include "TerminalTestSupport.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

namespace {

class Reference {
public:
    Reference(int columns, int rows)
        : m_vterm(vterm_new(rows, columns))
    {
        vterm_set_utf8(m_vterm, 1);
        m_screen = vterm_obtain_screen(m_vterm);
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_state_set_bold_highbright(vterm_obtain_state(m_vterm), 0);
        vterm_screen_reset(m_screen, 1);
    }
    ~Reference() { vterm_free(m_vterm); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void feed(const QByteArray& bytes) { vterm_input_write(m_vterm, bytes.constData(), static_cast<std::size_t>(bytes.size())); }
    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
        return cell;
    }
    ScreenPoint cursor() const
    {
        VTermPos position;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &position);
        return {position.row, position.col};
    }

private:
    VTerm* m_vterm;
    VTermScreen* m_screen = nullptr;
};

TerminalColor referenceColor(const VTermColor& color, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return TerminalColor::defaultColor();
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::palette(color.indexed.idx);
    return TerminalColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

std::string describe(const TerminalCell& cell)
{
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X attrs %03x fg %d/%d,%d,%d bg %d/%d,%d,%d", cell.character(), cell.attributes(),
                  cell.foreground.kind, cell.foreground.red, cell.foreground.green, cell.foreground.blue, cell.background.kind,
                  cell.background.red, cell.background.green, cell.background.blue);
    return text;
}

// The reference cell in the emulator's terms.
TerminalCell expectedCell(const VTermScreenCell& cell)
{
    TerminalCell expected;
    expected.setCharacter(cell.chars[0]);
    std::uint16_t attributes = 0;
    if (cell.chars[0] != 0) {
        if (cell.attrs.bold)
            attributes |= TerminalAttribute::Bold;
        if (cell.attrs.italic)
            attributes |= TerminalAttribute::Italic;
        if (cell.attrs.blink)
            attributes |= TerminalAttribute::Blink;
        if (cell.attrs.reverse)
            attributes |= TerminalAttribute::Reverse;
        if (cell.attrs.strike)
            attributes |= TerminalAttribute::Strike;
        attributes |= static_cast<std::uint16_t>((cell.attrs.underline & 3) << 2);
        expected.foreground = referenceColor(cell.fg, true);
    }
    expected.setAttributes(attributes);
    expected.background = referenceColor(cell.bg, false);
    return expected;
}

class StreamGenerator {
public:
    StreamGenerator(unsigned seed, int columns, int rows) : m_random(seed), m_columns(columns), m_rows(rows) {}

    QByteArray next()
    {
        const int kind = pick(0, 99);
        if (kind < 35)
            return text();
        if (kind < 50)
            return sgr();
        if (kind < 62)
            return cursorMove();
        if (kind < 72)
            return QByteArray("\r\n");
        if (kind < 82)
            return erase();
        if (kind < 90)
            return insertOrDelete();
        if (kind < 95)
            return region();
        if (kind < 97)
            return pick(0, 1) ? QByteArray("\r\x1bM") : QByteArray("\r\x1b" "D");
        m_alternate = !m_alternate;
        return m_alternate ? QByteArray("\x1b[?1049h") : QByteArray("\x1b[?1049l");
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    QByteArray n(int low, int high) { return QByteArray::number(pick(low, high)); }

    QByteArray text()
    {
        static const char* const words[] = {"alpha", "b", "Quillora", "x=1;", " ", "  ", "{}", "~", "\xc3\xa9t\xc3\xa9", "\xce\xbb", "-->"};
        QByteArray bytes;
        const int count = pick(1, 6);
        for (int i = 0; i < count; ++i)
            bytes += words[pick(0, static_cast<int>(std::size(words)) - 1)];
        return bytes;
    }

    QByteArray sgr()
    {
        QByteArray parameters;
        const int count = pick(1, 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                parameters += ';';
            switch (pick(0, 9)) {
            case 0: parameters += "0"; break;
            case 1: {
                static const int flags[] = {1, 3, 4, 5, 7, 9, 21, 22, 23, 24, 25, 27, 29};
                parameters += QByteArray::number(flags[pick(0, static_cast<int>(std::size(flags)) - 1)]);
                break;
            }
            case 2: parameters += n(30, 37); break;
            case 3: parameters += n(40, 47); break;
            case 4: parameters += n(90, 97); break;
            case 5: parameters += n(100, 107); break;
            case 6: parameters += (pick(0, 1) ? "38;5;" : "48;5;") + n(0, 255); break;
            case 7: parameters += (pick(0, 1) ? "38;2;" : "48;2;") + n(0, 255) + ';' + n(0, 255) + ';' + n(0, 255); break;
            case 8: parameters += pick(0, 1) ? "39" : "49"; break;
            default: parameters += "1"; break;
            }
        }
        return "\x1b[" + parameters + 'm';
    }

    QByteArray cursorMove()
    {
        if (m_region || pick(0, 2) == 0)
            return "\x1b[" + n(1, m_rows + 2) + ';' + n(1, m_columns + 3) + 'H';
        static const char finals[] = {'A', 'B', 'C', 'D', 'G', 'd'};
        return "\x1b[" + n(1, 8) + finals[pick(0, static_cast<int>(std::size(finals)) - 1)];
    }

    // Erasing and editing start from a column set with CHA (see above: a pending wrap).
    QByteArray column() { return "\x1b[" + n(1, m_columns) + 'G'; }

    QByteArray erase()
    {
        switch (pick(0, 2)) {
        case 0: return column() + "\x1b[" + n(0, 2) + 'J';
        case 1: return column() + "\x1b[" + n(0, 2) + 'K';
        default: return column() + "\x1b[" + n(1, 12) + 'X';
        }
    }

    // ICH and DCH only without a scrolling region (see above).
    QByteArray insertOrDelete()
    {
        static const char finals[] = {'L', 'M', 'S', 'T', '@', 'P'};
        const int last = static_cast<int>(std::size(finals)) - (m_region ? 3 : 1);
        return column() + "\x1b[" + n(1, 4) + finals[pick(0, last)];
    }

    QByteArray region()
    {
        if (m_region && pick(0, 1)) {
            m_region = false;
            return "\x1b[r";
        }
        const int top = pick(1, m_rows - 1);
        const int bottom = pick(top + 1, m_rows);
        m_region = true;
        return "\x1b[" + QByteArray::number(top) + ';' + QByteArray::number(bottom) + 'r';
    }

    std::mt19937 m_random;
    int m_columns;
    int m_rows;
    bool m_region = false;
    bool m_alternate = false;
};

} // namespace

TEST(TerminalDifferential, RandomStreamsMatchTheReferenceScreen)
{
    constexpr int columns = 23;
    constexpr int rows = 7;
    for (const unsigned seed : {1u, 7u, 42u, 2024u, 31337u}) {
        TerminalEmulator emulator(columns, rows, 20);
        Reference reference(columns, rows);
        StreamGenerator generator(seed, columns, rows);
        QByteArray recent;
        for (int step = 0; step < 2000; ++step) {
            const QByteArray piece = generator.next();
            recent = (recent + piece).right(400);
            emulator.feed(piece);
            reference.feed(piece);
            const auto context = [&] {
                std::string screens;
                for (int row = 0; row < rows; ++row) {
                    std::string expectedRow;
                    for (int column = 0; column < columns; ++column) {
                        const char32_t c = reference.cell(row, column).chars[0];
                        expectedRow += QString::fromUcs4(c ? &c : U" ", 1).toStdString();
                    }
                    screens += "\n|" + emulator.screenLine(row).text().toStdString() + "|  |" + expectedRow + "|";
                }
                return "seed " + std::to_string(seed) + " step " + std::to_string(step) + ", stream ending "
                    + QString::fromUtf8(recent).toStdString() + "\nscreen and reference:" + screens;
            };
            ASSERT_EQ(emulator.cursorPosition(), reference.cursor()) << context();
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const TerminalCell expected = expectedCell(reference.cell(row, column));
                    TerminalCell actual = emulator.screenLine(row).cell(column);
                    if (actual.character() == 0)
                        actual = TerminalCell::blank(actual.background);
                    if (actual == expected)
                        continue;
                    ASSERT_EQ(describe(actual), describe(expected)) << "row " << row << " column " << column << ", " << context();
                }
            }
        }
    }
}
