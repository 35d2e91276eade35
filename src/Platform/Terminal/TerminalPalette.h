#pragma once

#include "Platform/Terminal/TerminalCell.h"

#include <array>

// Maps cell colours to RGB: the 256-colour xterm palette, the default foreground and
// background and the cursor colour. The renderer and the ambient colour sampler both map
// through the same palette, so what is sampled is what is drawn.
class TerminalPalette {
public:
    enum class Role { Foreground, Background };

    TerminalPalette();

    TerminalRgb defaultForeground() const { return m_foreground; }
    TerminalRgb defaultBackground() const { return m_background; }
    TerminalRgb cursorColor() const { return m_cursor; }
    void setDefaultForeground(TerminalRgb color) { m_foreground = color; }
    void setDefaultBackground(TerminalRgb color) { m_background = color; }
    void setCursorColor(TerminalRgb color) { m_cursor = color; }

    TerminalRgb paletteColor(int index) const { return m_colors[static_cast<std::size_t>(index & 0xFF)]; }
    void setPaletteColor(int index, TerminalRgb color) { m_colors[static_cast<std::size_t>(index & 0xFF)] = color; }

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
    TerminalRgb m_foreground{0xE5, 0xE5, 0xE5};
    TerminalRgb m_background{0x00, 0x00, 0x00};
    TerminalRgb m_cursor{0xE5, 0xE5, 0xE5};
    bool m_boldIsBright = true;
};
