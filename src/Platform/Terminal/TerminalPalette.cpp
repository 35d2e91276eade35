#include "Platform/Terminal/TerminalPalette.h"

#include <QList>

#include <algorithm>
#include <cctype>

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
    // As X11 reads colours: each component becomes 16 bits, of which a colour of eight bits per
    // component keeps the high byte (so "#fff", 0xf000, is 0xf0, and rgb:12ff/... is 0x12).
    const auto hexValue = [](const QByteArray& hex) -> std::optional<unsigned> {
        if (hex.isEmpty() || hex.size() > 4
            || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        return hex.toUInt(nullptr, 16);
    };
    const auto highByte = [](unsigned sixteenBits) { return static_cast<std::uint8_t>(sixteenBits >> 8); };
    std::array<std::uint8_t, 3> rgb{};
    const QByteArray lower = text.toLower();
    if (lower.startsWith("rgb:")) {
        // rgb:R/G/B, 1 to 4 hexadecimal digits each, scaled to 16 bits.
        const QList<QByteArray> parts = text.mid(4).split('/');
        if (parts.size() != 3)
            return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            const std::optional<unsigned> value = hexValue(parts[i]);
            if (!value)
                return std::nullopt;
            const unsigned maximum = (1u << (4 * parts[i].size())) - 1;
            rgb[static_cast<std::size_t>(i)] = highByte(*value * 0xFFFFu / maximum);
        }
    } else if (lower.startsWith("rgbi:")) {
        // rgbi:R/G/B, intensities from 0.0 to 1.0.
        const QList<QByteArray> parts = text.mid(5).split('/');
        if (parts.size() != 3)
            return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const double value = parts[i].toDouble(&ok);
            if (!ok || !(value >= 0.0 && value <= 1.0))
                return std::nullopt;
            rgb[static_cast<std::size_t>(i)] = highByte(static_cast<unsigned>(value * 0xFFFF + 0.5));
        }
    } else if (text.startsWith('#') && (text.size() - 1) % 3 == 0 && text.size() >= 4 && text.size() <= 13) {
        // #RGB to #RRRRGGGGBBBB: the digits are the high bits of the 16 (not scaled).
        const qsizetype digits = (text.size() - 1) / 3;
        for (int i = 0; i < 3; ++i) {
            const std::optional<unsigned> value = hexValue(text.mid(1 + i * digits, digits));
            if (!value)
                return std::nullopt;
            rgb[static_cast<std::size_t>(i)] = highByte(*value << (16 - 4 * digits));
        }
    } else {
        return std::nullopt;
    }
    return TerminalRgb{rgb[0], rgb[1], rgb[2]};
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
