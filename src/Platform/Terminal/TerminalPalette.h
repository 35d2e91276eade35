#pragma once

#include "Platform/Terminal/TerminalCell.h"

#include <QByteArray>

#include <array>
#include <bitset>
#include <optional>

// Maps cell colours to RGB: the 256-colour xterm palette, the default foreground and
// background and the cursor colour. The renderer and the ambient colour sampler both map
// through the same palette, so what is sampled is what is drawn.
class TerminalPalette {
public:
    enum class Role { Foreground, Background };

    TerminalPalette();

    // The colours in use: the program's choice (OSC 4, 10, 11, 12) where it made one, else the
    // theme's. The setters set the theme's colours; a program's choice stays until the program
    // resets it (OSC 104, 110-112) or the terminal is reset.
    TerminalRgb defaultForeground() const { return m_programForeground.value_or(m_foreground); }
    TerminalRgb defaultBackground() const { return m_programBackground.value_or(m_background); }
    TerminalRgb cursorColor() const { return m_programCursor.value_or(m_cursor); }
    void setDefaultForeground(TerminalRgb color) { m_foreground = color; }
    void setDefaultBackground(TerminalRgb color) { m_background = color; }
    void setCursorColor(TerminalRgb color) { m_cursor = color; }

    TerminalRgb paletteColor(int index) const
    {
        const auto i = static_cast<std::size_t>(index & 0xFF);
        return m_programSet[i] ? m_programColors[i] : m_colors[i];
    }
    void setPaletteColor(int index, TerminalRgb color) { m_colors[static_cast<std::size_t>(index & 0xFF)] = color; }

    // --- The program's choices ---
    enum class Special { Foreground, Background, Cursor };
    void setProgramColor(int index, TerminalRgb color);
    void resetProgramColor(int index);
    void setProgramColor(Special which, TerminalRgb color);
    void resetProgramColor(Special which);
    void resetProgramColors();
    // Parses a colour in the X11 forms programs send it in: "rgb:R/G/B" with 1 to 4 hex digits
    // per component, "rgbi:R/G/B" with intensities from 0.0 to 1.0, or "#RGB", "#RRGGBB",
    // "#RRRGGGBBB", "#RRRRGGGGBBBB" (whose digits are the high ones: "#fff" is 0xf0 each). Each
    // component keeps the high byte of its 16-bit X11 value, as xterm's colours do.
    static std::optional<TerminalRgb> parseColorSpecification(const QByteArray& text);

    // Whether bold text in one of the eight basic colours is drawn in its bright variant.
    bool boldIsBright() const { return m_boldIsBright; }
    void setBoldIsBright(bool on) { m_boldIsBright = on; }

    // The RGB colour of `color` in `role`; `bold` selects the bright variant of the eight basic
    // colours when boldIsBright() is on (foreground only).
    TerminalRgb resolve(TerminalColor color, Role role, bool bold = false) const;

    // The standard xterm colour of a palette index.
    static TerminalRgb xtermColor(int index);

private:
    std::array<TerminalRgb, 256> m_colors;
    std::array<TerminalRgb, 256> m_programColors{};
    std::bitset<256> m_programSet;
    std::optional<TerminalRgb> m_programForeground;
    std::optional<TerminalRgb> m_programBackground;
    std::optional<TerminalRgb> m_programCursor;
    TerminalRgb m_foreground{0xE5, 0xE5, 0xE5};
    TerminalRgb m_background{0x00, 0x00, 0x00};
    TerminalRgb m_cursor{0xE5, 0xE5, 0xE5};
    bool m_boldIsBright = true;
};
