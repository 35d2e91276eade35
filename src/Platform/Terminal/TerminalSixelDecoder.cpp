#include "Platform/Terminal/TerminalSixelDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

// The VT340's sixteen default colour registers.
constexpr std::uint32_t defaultColors[16] = {
    0x000000, 0x3333CC, 0xCC2121, 0x33CC33, 0xCC33CC, 0x33CCCC, 0xCCCC33, 0x878787,
    0x424242, 0x545499, 0x994242, 0x549954, 0x995499, 0x549999, 0x999954, 0xCCCCCC,
};

std::uint32_t fromHls(int hue, int lightness, int saturation)
{
    // Sixel hue 0 is blue; shift to the usual 0 = red.
    const double h = std::fmod(hue + 240, 360) / 360.0;
    const double l = std::clamp(lightness, 0, 100) / 100.0;
    const double s = std::clamp(saturation, 0, 100) / 100.0;
    const auto channel = [&](double t) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        const double v = t < 1.0 / 6 ? p + (q - p) * 6 * t : t < 0.5 ? q : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6 : p;
        return static_cast<std::uint32_t>(std::lround(v * 255));
    };
    return (channel(h + 1.0 / 3) << 16) | (channel(h) << 8) | channel(h - 1.0 / 3);
}

class Canvas {
public:
    void set(int x, int y, std::uint32_t rgb)
    {
        if (x < 0 || y < 0 || x >= TerminalSixelDecoder::maximumSide || y >= TerminalSixelDecoder::maximumSide)
            return;
        ensure(x + 1, y + 1);
        m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_capacityWidth) + static_cast<std::size_t>(x)] = 0xFF000000u | rgb;
        m_usedWidth = std::max(m_usedWidth, x + 1);
        m_usedHeight = std::max(m_usedHeight, y + 1);
    }
    void reserve(int width, int height)
    {
        ensure(std::clamp(width, 0, TerminalSixelDecoder::maximumSide), std::clamp(height, 0, TerminalSixelDecoder::maximumSide));
    }
    TerminalSixelDecoder::Image image() const
    {
        TerminalSixelDecoder::Image result;
        if (m_usedWidth == 0 || m_usedHeight == 0)
            return result;
        result.width = m_usedWidth;
        result.height = m_usedHeight;
        result.rgba.resize(static_cast<qsizetype>(m_usedWidth) * m_usedHeight * 4);
        auto* out = reinterpret_cast<unsigned char*>(result.rgba.data());
        for (int y = 0; y < m_usedHeight; ++y) {
            for (int x = 0; x < m_usedWidth; ++x) {
                const std::uint32_t pixel = m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_capacityWidth) + static_cast<std::size_t>(x)];
                *out++ = static_cast<unsigned char>(pixel >> 16);
                *out++ = static_cast<unsigned char>(pixel >> 8);
                *out++ = static_cast<unsigned char>(pixel);
                *out++ = static_cast<unsigned char>(pixel >> 24);
            }
        }
        return result;
    }

private:
    void ensure(int width, int height)
    {
        if (width <= m_capacityWidth && height <= m_capacityHeight)
            return;
        // Only the side that is too small grows (doubling): a wide, short image never costs a
        // square canvas.
        const auto grown = [](int needed, int capacity) {
            return needed <= capacity ? capacity : std::min(std::max(needed, capacity * 2), TerminalSixelDecoder::maximumSide);
        };
        const int newWidth = grown(width, m_capacityWidth);
        const int newHeight = grown(height, m_capacityHeight);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0);
        for (int y = 0; y < m_capacityHeight; ++y)
            std::copy_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * m_capacityWidth, m_capacityWidth,
                        pixels.begin() + static_cast<std::ptrdiff_t>(y) * newWidth);
        m_pixels = std::move(pixels);
        m_capacityWidth = newWidth;
        m_capacityHeight = newHeight;
    }

    std::vector<std::uint32_t> m_pixels;
    int m_capacityWidth = 0;
    int m_capacityHeight = 0;
    int m_usedWidth = 0;
    int m_usedHeight = 0;
};

} // namespace

TerminalSixelDecoder::Image TerminalSixelDecoder::decode(const QByteArray& data)
{
    std::array<std::uint32_t, 256> colors{};
    std::copy(std::begin(defaultColors), std::end(defaultColors), colors.begin());
    Canvas canvas;
    std::uint32_t color = colors[0];
    int x = 0;
    int y = 0;
    const char* p = data.constData();
    const char* const end = p + data.size();
    // Numbers after a command character, separated by ';'.
    const auto readNumbers = [&](int* values, int capacity) {
        int count = 0;
        while (p < end) {
            if (*p >= '0' && *p <= '9') {
                if (count == 0)
                    count = 1;
                int& value = values[count - 1];
                value = std::min(value * 10 + (*p - '0'), 1 << 20);
                ++p;
            } else if (*p == ';') {
                if (count == 0)
                    count = 1;
                if (count < capacity)
                    values[count++] = 0;
                ++p;
            } else {
                break;
            }
        }
        return count;
    };
    while (p < end) {
        const char c = *p++;
        if (c >= '?' && c <= '~') {
            const int bits = c - '?';
            for (int bit = 0; bit < 6; ++bit)
                if (bits & (1 << bit))
                    canvas.set(x, y + bit, color);
            ++x;
        } else if (c == '!') {
            int values[1] = {0};
            readNumbers(values, 1);
            if (p < end && *p >= '?' && *p <= '~') {
                const int bits = *p++ - '?';
                const int count = std::clamp(values[0], 1, maximumSide);
                for (int i = 0; i < count && x < maximumSide; ++i, ++x)
                    for (int bit = 0; bit < 6; ++bit)
                        if (bits & (1 << bit))
                            canvas.set(x, y + bit, color);
            }
        } else if (c == '#') {
            int values[5] = {0, 0, 0, 0, 0};
            const int count = readNumbers(values, 5);
            const int index = std::clamp(values[0], 0, 255);
            if (count >= 5 && values[1] == 2) {
                const auto percent = [](int v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0, 100) * 2.55)); };
                colors[static_cast<std::size_t>(index)] = (percent(values[2]) << 16) | (percent(values[3]) << 8) | percent(values[4]);
            } else if (count >= 5 && values[1] == 1) {
                colors[static_cast<std::size_t>(index)] = fromHls(values[2], values[3], values[4]);
            }
            color = colors[static_cast<std::size_t>(index)];
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
            if (y >= maximumSide)
                break;
        } else if (c == '"') {
            int values[4] = {0, 0, 0, 0};
            if (readNumbers(values, 4) >= 4)
                canvas.reserve(values[2], values[3]);
        }
        // Anything else (line breaks, stray bytes) is ignored.
    }
    return canvas.image();
}
