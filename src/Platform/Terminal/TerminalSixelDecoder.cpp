#include "Platform/Terminal/TerminalSixelDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A pixel as its four bytes lie in memory: red, green, blue, alpha.
std::uint32_t opaque(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    if constexpr (std::endian::native == std::endian::little)
        return red | (green << 8) | (blue << 16) | 0xFF000000u;
    else
        return (red << 24) | (green << 16) | (blue << 8) | 0xFFu;
}

std::uint32_t fromRgb(std::uint32_t rgb) { return opaque((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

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
    return opaque(channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3));
}

TerminalSixelDecoder::Size clamped(TerminalSixelDecoder::Size limit)
{
    return {std::clamp(limit.width, 0, TerminalSixelDecoder::maximumSide), std::clamp(limit.height, 0, TerminalSixelDecoder::maximumSide)};
}

// The one reading of sixel data that measuring and decoding share. For each run of columns the
// data draws inside `limit`, calls sink.draw(x, y, bits, count, pixel): `count` columns from x
// (all inside the limit), the rows of `bits` from y (bit 0 at the top; only rows inside the
// limit, never none). The sink returns false to stop. Every step costs a few operations per
// byte: a repeat advances by its count at once, and nothing past the limit is visited.
template <typename Sink>
void walk(const QByteArray& data, TerminalSixelDecoder::Size limit, Sink& sink)
{
    std::array<std::uint32_t, 256> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = fromRgb(defaultColors[i % 16]);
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
    // `count` columns of `bits` at the cursor; false when the sink asks to stop.
    const auto draw = [&](int bits, int count) {
        const int columns = std::min(count, limit.width - x);
        const int rows = limit.height - y; // more than 0: the walk stops at the limit
        if (rows < 6)
            bits &= (1 << rows) - 1;
        const bool going = bits == 0 || columns <= 0 || sink.draw(x, y, bits, columns, color);
        x = std::min(x + count, limit.width);
        return going;
    };
    if (limit.width <= 0 || limit.height <= 0)
        return;
    while (p < end) {
        const char c = *p++;
        if (c >= '?' && c <= '~') {
            if (!draw(c - '?', 1))
                return;
        } else if (c == '!') {
            int values[1] = {0};
            readNumbers(values, 1);
            if (p < end && *p >= '?' && *p <= '~') {
                if (!draw(*p++ - '?', std::max(values[0], 1)))
                    return;
            }
        } else if (c == '#') {
            int values[5] = {0, 0, 0, 0, 0};
            const int count = readNumbers(values, 5);
            const auto index = static_cast<std::size_t>(std::clamp(values[0], 0, 255));
            if (count >= 5 && values[1] == 2) {
                const auto percent = [](int v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0, 100) * 2.55)); };
                colors[index] = opaque(percent(values[2]), percent(values[3]), percent(values[4]));
            } else if (count >= 5 && values[1] == 1) {
                colors[index] = fromHls(values[2], values[3], values[4]);
            }
            color = colors[index];
        } else if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            y += 6;
            if (y >= limit.height)
                return;
        } else if (c == '"') {
            // Raster attributes: read past them; they size nothing.
            int values[4] = {0, 0, 0, 0};
            readNumbers(values, 4);
        }
        // Anything else (line breaks, stray bytes) is ignored.
    }
}

} // namespace

TerminalSixelDecoder::Size TerminalSixelDecoder::measure(const QByteArray& data, Size limit)
{
    struct Extent {
        Size size;
        bool draw(int x, int y, int bits, int count, std::uint32_t)
        {
            size.width = std::max(size.width, x + count);
            size.height = std::max(size.height, y + static_cast<int>(std::bit_width(static_cast<unsigned>(bits))));
            return true;
        }
    } extent;
    walk(data, clamped(limit), extent);
    if (extent.size.width == 0 || extent.size.height == 0)
        return {};
    return extent.size;
}

TerminalSixelDecoder::Image TerminalSixelDecoder::decode(const QByteArray& data, Size limit)
{
    Image image;
    const Size size = measure(data, limit);
    if (size.width == 0)
        return image;
    image.width = size.width;
    image.height = size.height;
    const auto area = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    image.rgba = QByteArray(static_cast<qsizetype>(area * 4), '\0');
    image.work = area;

    struct Canvas {
        char* pixels;
        int width;
        std::uint64_t written = 0;
        std::uint64_t budget;
        bool draw(int x, int y, int bits, int count, std::uint32_t pixel)
        {
            for (int row = 0; bits != 0; ++row, bits >>= 1) {
                if (!(bits & 1))
                    continue;
                char* out = pixels + (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
                for (int i = 0; i < count; ++i, out += 4)
                    std::memcpy(out, &pixel, 4);
                written += static_cast<std::uint64_t>(count);
            }
            return written <= budget;
        }
    } canvas{image.rgba.data(), size.width, 0, area * maximumOverdraw};
    // The measured size is the limit now: it holds every pixel the data draws.
    walk(data, size, canvas);
    image.work += canvas.written;
    return image;
}
