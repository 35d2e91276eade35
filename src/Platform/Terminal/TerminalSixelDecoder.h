#pragma once

#include <QByteArray>

#include <cstdint>

// Decodes a sixel image (the body of DCS P1;P2;P3 q ... ST) into RGBA pixels: colour
// registers (#n;2;r;g;b in percent, #n;1;h;l;s), repeats (!n), graphics carriage return ($) and
// new line (-). Pixels never drawn stay transparent.
//
// The image is as large as what the data draws, never what it declares: raster attributes
// ("pan;pad;width;height) are a hint a program may get wrong or inflate, so they size nothing.
// What lies outside the caller's limit is parsed and dropped. The terminal measures an image
// when it arrives (measure(): one pass over the bytes, nothing allocated) to place it and move
// the cursor, and keeps the bytes; the pixels are decoded only to be drawn.
//
// Bounded work: measuring costs a few steps per byte. Decoding allocates the measured image
// once and writes each pixel a data byte draws; a repeat draws at most the limit's width, and
// an image that draws over itself more than maximumOverdraw times its area stops there. The
// whole decode stays within workPerByte pixel operations per byte of data (Image::work counts
// them).
class TerminalSixelDecoder {
public:
    // xterm's default largest sixel image (its maxGraphicSize resource), the smallest limit a
    // terminal gives; and the largest side any terminal allows, whatever its window's size.
    static constexpr int defaultMaximumSide = 1000;
    static constexpr int maximumSide = 4096;
    // How many times over its own area an image may draw before the rest is dropped: programs
    // draw each pixel once per colour that covers it, so honest images stay far below.
    static constexpr int maximumOverdraw = 8;
    // Pixel operations (pixels allocated and written) a decode may take per byte of data: a
    // byte may add a band of six rows of the widest image, and a repeat of three bytes may
    // write that many pixels again.
    static constexpr std::uint64_t workPerByte = 12 * static_cast<std::uint64_t>(maximumSide);

    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    struct Image {
        int width = 0;
        int height = 0;
        QByteArray rgba; // width * height * 4 bytes, rows top to bottom
        std::uint64_t work = 0; // pixels allocated plus pixels written
    };

    // The size of what the data draws inside `limit` (each side at most maximumSide); 0 by 0
    // when it draws nothing there.
    static Size measure(const QByteArray& data, Size limit = {defaultMaximumSide, defaultMaximumSide});

    // The pixels the data draws inside `limit`, in an image of measure()'s size. An empty image
    // (width 0) when it draws nothing there.
    static Image decode(const QByteArray& data, Size limit = {defaultMaximumSide, defaultMaximumSide});
};
