#include "Platform/Terminal/TerminalPalette.h"

TerminalPalette::TerminalPalette()
{
    for (int i = 0; i < 256; ++i)
        m_colors[static_cast<std::size_t>(i)] = xtermColor(i);
}

TerminalRgb TerminalPalette::resolve(TerminalColor color, Role role, bool bold) const
{
    switch (color.kind) {
    case TerminalColor::Palette: {
        int index = color.paletteIndex();
        if (bold && m_boldIsBright && role == Role::Foreground && index < 8)
            index += 8;
        return m_colors[static_cast<std::size_t>(index)];
    }
    case TerminalColor::Rgb:
        return {color.red, color.green, color.blue};
    case TerminalColor::Default:
        break;
    }
    return role == Role::Foreground ? m_foreground : m_background;
}

TerminalRgb TerminalPalette::xtermColor(int index)
{
    static constexpr TerminalRgb basic[16] = {
        {0x00, 0x00, 0x00}, {0xCD, 0x00, 0x00}, {0x00, 0xCD, 0x00}, {0xCD, 0xCD, 0x00},
        {0x00, 0x00, 0xEE}, {0xCD, 0x00, 0xCD}, {0x00, 0xCD, 0xCD}, {0xE5, 0xE5, 0xE5},
        {0x7F, 0x7F, 0x7F}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
        {0x5C, 0x5C, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
    };
    index &= 0xFF;
    if (index < 16)
        return basic[index];
    if (index < 232) {
        // The 6x6x6 colour cube.
        const int i = index - 16;
        const auto level = [](int v) { return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + 40 * v); };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    // The grey ramp.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}
