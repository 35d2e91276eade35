#pragma once

#include <cstdint>

// The values stored for every character cell of the screen model.
//
// Cells must stay small: a 10,000-line scrollback of 200-column lines holds two million of
// them. A cell is 12 bytes: the character (or an index into its line's table of combined
// characters), eleven attribute bits and two 4-byte colours.

// A 24-bit colour as the renderer draws it.
struct TerminalRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const TerminalRgb&, const TerminalRgb&) = default;
};

// A cell colour as the program chose it: the default colour of its role (foreground or
// background), an entry of the 256-colour palette, or a direct RGB colour. Mapping to RGB
// happens at drawing time through TerminalPalette, so a change of theme recolours old text.
struct TerminalColor {
    enum Kind : std::uint8_t { Default = 0, Palette = 1, Rgb = 2 };

    Kind kind = Default;
    std::uint8_t red = 0;    // palette index when kind == Palette
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr TerminalColor defaultColor() { return {}; }
    static constexpr TerminalColor palette(std::uint8_t index) { return {Palette, index, 0, 0}; }
    static constexpr TerminalColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Rgb, r, g, b}; }

    bool isDefault() const { return kind == Default; }
    std::uint8_t paletteIndex() const { return red; }

    friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};
static_assert(sizeof(TerminalColor) == 4);

// Attribute bits of a cell.
namespace TerminalAttribute {
enum : std::uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    UnderlineSingle = 1 << 2,
    UnderlineDouble = 2 << 2,
    UnderlineCurly = 3 << 2,
    UnderlineMask = 3 << 2,
    Blink = 1 << 4,
    Reverse = 1 << 5,
    Strike = 1 << 6,
    // The cell holds the first half of a double-width character; the next cell is its tail.
    Wide = 1 << 7,
    // The cell is the second half of the double-width character in the cell before it.
    WideTail = 1 << 8,
    // `character` is 1 + an index into the line's table of combined characters (a base
    // character followed by combining marks), not a code point.
    Combined = 1 << 9,
    // The line keeps a TerminalCellStyle for this cell (TerminalLine::style()).
    Styled = 1 << 10,
};
// The bits that describe the pen (what SGR sets), as opposed to the cell's layout.
constexpr std::uint16_t PenMask = Bold | Italic | UnderlineMask | Blink | Reverse | Strike;
} // namespace TerminalAttribute

// What few cells have, kept beside the line rather than in every cell: faint, concealed and
// overlined text, a dotted or dashed underline, an underline colour and a hyperlink (OSC 8).
// Cells without any of it cost nothing extra.
struct TerminalCellStyle {
    // UnderlineDotted and UnderlineDashed (SGR 4:4 and 4:5) go with the cell's UnderlineSingle
    // bit: a reader that knows only the cell's bits still sees an underline.
    enum Flag : std::uint8_t {
        Faint = 1 << 0,
        Invisible = 1 << 1,
        Overline = 1 << 2,
        UnderlineDotted = 1 << 3,
        UnderlineDashed = 1 << 4,
    };
    static constexpr std::uint8_t UnderlineStyleMask = UnderlineDotted | UnderlineDashed;

    std::uint8_t flags = 0;
    // The underline's colour; the default colour means "the text's colour".
    TerminalColor underlineColor;
    // 0 for none, else the id of a link the emulator keeps (TerminalEmulator::hyperlink()).
    std::uint32_t hyperlink = 0;

    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool isPlain() const { return flags == 0 && underlineColor.isDefault() && hyperlink == 0; }
    friend bool operator==(const TerminalCellStyle&, const TerminalCellStyle&) = default;
};

// One character cell. character() 0 means the cell was never written or was erased; it reads
// as a blank but does not count as content (see TerminalLine::hasContentAt).
//
// The character (21 bits) and the attributes (11 bits) share one word, packed by hand rather
// than with bit-fields: writing a cell is then three plain 4-byte stores, which matters on the
// hot path of printing text.
struct TerminalCell {
    static constexpr std::uint32_t characterMask = 0x1FFFFF;
    static constexpr int attributeShift = 21;

    std::uint32_t packed = 0;
    TerminalColor foreground;
    TerminalColor background;

    std::uint32_t character() const { return packed & characterMask; }
    std::uint16_t attributes() const { return static_cast<std::uint16_t>(packed >> attributeShift); }
    void setCharacter(std::uint32_t character) { packed = (packed & ~characterMask) | (character & characterMask); }
    void setAttributes(std::uint16_t attributes)
    {
        packed = (packed & characterMask) | (static_cast<std::uint32_t>(attributes & 0x7FF) << attributeShift);
    }
    static constexpr std::uint32_t pack(std::uint32_t character, std::uint16_t attributes)
    {
        return (character & characterMask) | (static_cast<std::uint32_t>(attributes & 0x7FF) << attributeShift);
    }

    bool has(std::uint16_t attribute) const { return (attributes() & attribute) != 0; }
    bool isWideTail() const { return has(TerminalAttribute::WideTail); }

    // An empty cell that keeps only the background of `pen` (erasing uses the current
    // background colour, as xterm does).
    static TerminalCell blank(TerminalColor background = {})
    {
        TerminalCell cell;
        cell.background = background;
        return cell;
    }

    friend bool operator==(const TerminalCell& a, const TerminalCell& b)
    {
        return a.packed == b.packed && a.foreground == b.foreground && a.background == b.background;
    }
};
static_assert(sizeof(TerminalCell) == 12, "a cell grew: every stored line grows with it");
