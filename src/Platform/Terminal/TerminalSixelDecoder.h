#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

// Decodes a sixel image (the body of DCS P1;P2;P3 q ... ST) into RGBA pixels: colour
// registers (#n;2;r;g;b in percent, #n;1;h;l;s), repeats (!n), graphics carriage return ($) and
// new line (-), raster attributes ("pan;pad;width;height). Pixels never drawn stay transparent.
// Bounded: nothing is drawn past maximumSide pixels in either direction.
class TerminalSixelDecoder {
public:
    static constexpr int maximumSide = 4096;

    struct Image {
        int width = 0;
        int height = 0;
        QByteArray rgba; // width * height * 4 bytes, rows top to bottom
    };

    // An empty image (width 0) when the data draws nothing.
    static Image decode(const QByteArray& data);
};
