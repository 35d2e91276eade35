#include "Platform/Terminal/TerminalPalette.h"

#include <QList>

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
        return paletteColor(index);
    }
    case TerminalColor::Rgb:
        return {color.red, color.green, color.blue};
    case TerminalColor::Default:
        break;
    }
    return role == Role::Foreground ? defaultForeground() : defaultBackground();
}

void TerminalPalette::setProgramColor(int index, TerminalRgb color)
{
    const auto i = static_cast<std::size_t>(index & 0xFF);
    m_programColors[i] = color;
    m_programSet.set(i);
}

void TerminalPalette::resetProgramColor(int index)
{
    m_programSet.reset(static_cast<std::size_t>(index & 0xFF));
}

void TerminalPalette::setProgramColor(Special which, TerminalRgb color)
{
    (which == Special::Foreground ? m_programForeground : which == Special::Background ? m_programBackground : m_programCursor) = color;
}

void TerminalPalette::resetProgramColor(Special which)
{
    (which == Special::Foreground ? m_programForeground : which == Special::Background ? m_programBackground : m_programCursor).reset();
}

void TerminalPalette::resetProgramColors()
{
    m_programSet.reset();
    m_programForeground.reset();
    m_programBackground.reset();
    m_programCursor.reset();
}

std::optional<TerminalRgb> TerminalPalette::parseColorSpecification(const QByteArray& text)
{
    // Scales a component of `digits` hex digits to 8 bits.
    const auto component = [](const QByteArray& hex) -> std::optional<std::uint8_t> {
        if (hex.isEmpty() || hex.size() > 4)
            return std::nullopt;
        bool ok = false;
        const unsigned value = hex.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        const unsigned maximum = (1u << (4 * hex.size())) - 1;
        return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
    };
    QList<QByteArray> parts;
    if (text.startsWith("rgb:")) {
        parts = text.mid(4).split('/');
        if (parts.size() != 3)
            return std::nullopt;
    } else if (text.startsWith('#') && (text.size() - 1) % 3 == 0 && text.size() >= 4 && text.size() <= 13) {
        const qsizetype digits = (text.size() - 1) / 3;
        for (int i = 0; i < 3; ++i)
            parts << text.mid(1 + i * digits, digits);
    } else {
        return std::nullopt;
    }
    const auto red = component(parts[0]);
    const auto green = component(parts[1]);
    const auto blue = component(parts[2]);
    if (!red || !green || !blue)
        return std::nullopt;
    return TerminalRgb{*red, *green, *blue};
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
