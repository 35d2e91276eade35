#pragma once

#include <QByteArray>

#include <cstdint>

// The keys of one kitty graphics command, the part of an APC G body before the ';' that starts
// the payload: "a=T,f=100,i=3,...". Each key is one letter; its value is one letter (a, t, o, d)
// or a number: unsigned 32-bit, but z, which may be negative. Unknown keys and empty pairs are
// skipped; a known key whose value is not of its kind, or a pair that is not "k=...", makes the
// command invalid.
struct TerminalGraphicsCommand {
    char action = 't';      // a: t transmit, T transmit and put, p put, d delete, q query; f, a, c animate
    char medium = 'd';      // t: d direct (in the payload), f file, t temporary file, s shared memory
    char compression = 0;   // o: z for zlib, 0 for none
    char deleteWhat = 'a';  // d: what a delete removes
    std::uint32_t quiet = 0; // q: 1 keeps OK answers back, 2 every answer
    std::uint32_t format = 32; // f: 24 RGB, 32 RGBA, 100 PNG
    std::uint32_t width = 0;   // s: pixels of RGB/RGBA data
    std::uint32_t height = 0;  // v
    std::uint32_t dataSize = 0;   // S: bytes to read from a file or shared memory (0: all)
    std::uint32_t dataOffset = 0; // O: where reading starts
    std::uint32_t imageId = 0;     // i
    std::uint32_t imageNumber = 0; // I
    std::uint32_t placementId = 0; // p
    bool more = false;             // m=1: more chunks follow
    std::uint32_t sourceX = 0;     // x, y, w, h: the part of the image shown (w, h 0: to its edge);
    std::uint32_t sourceY = 0;     //   for a delete, x and y name a cell (1-based) or an id range
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint32_t cellOffsetX = 0; // X, Y: pixels from the top-left corner of the first cell
    std::uint32_t cellOffsetY = 0;
    std::uint32_t columns = 0;     // c, r: cells to scale the image to (0: its own size)
    std::uint32_t rows = 0;
    bool keepCursor = false;       // C=1: the cursor stays where it was
    bool virtualPlacement = false; // U=1: shown only through placeholder characters
    std::int32_t zIndex = 0;       // z
    bool valid = true;

    static TerminalGraphicsCommand parse(const QByteArray& keys);
};
