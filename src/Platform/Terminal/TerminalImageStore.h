#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

// Images a program sent with the kitty graphics protocol (APC G), kept as it sent them (raw RGB,
// RGBA or PNG bytes; decoding is the painter's, which may use Qt Gui), and where they are placed:
// anchored to a line by its id, so a placement scrolls with the text and goes with its line.
//
// Bounded: at most maximumBytes of image data and maximumPlacements placements; the oldest image
// (with its placements) goes first. Only direct transmission is accepted: reading files or shared
// memory named by the program would let any program, a remote one included, probe the local files.
class TerminalImageStore {
public:
    static constexpr std::size_t maximumBytes = 64 << 20;
    static constexpr int maximumPlacements = 4096;
    static constexpr int maximumSide = 10000; // pixels

    enum class Format { Rgb, Rgba, Png };

    struct Image {
        std::uint32_t id = 0;
        Format format = Format::Png;
        int width = 0;  // pixels; for PNG from the header
        int height = 0;
        QByteArray data;
        std::uint64_t serial = 0; // changes when the image is replaced
    };

    struct Placement {
        std::uint32_t imageId = 0;
        TerminalLineId line = 0; // the line of the top row
        int column = 0;
        int columns = 1; // cells covered
        int rows = 1;
    };

    // Where a command is carried out: the cursor's line and column, the cell size in pixels.
    struct Context {
        TerminalLineId line = 0;
        int column = 0;
        int cellWidth = 8;
        int cellHeight = 16;
    };

    // The result of a command: the answer for the program (may be empty) and, for a placement,
    // the cells it covers (the emulator moves the cursor past them).
    struct Result {
        QByteArray reply;
        std::optional<Placement> placed;
    };

    // One APC G body (without the "G"): "key=value,...;base64 payload".
    Result command(const QByteArray& body, const Context& context);

    // An image decoded by the emulator itself (sixel), placed at the context's cell at its own
    // size; returns the placement.
    Placement addPlaced(Format format, int width, int height, QByteArray data, const Context& context);

    const Image* image(std::uint32_t id) const;
    const std::vector<Placement>& placements() const { return m_placements; }
    void clear();
    // Removes the placements anchored to any of these lines (their text was erased).
    void removePlacementsOn(const std::vector<TerminalLineId>& lines);
    std::size_t memoryUsage() const { return m_bytes + m_pending.capacity(); }

private:
    void evictFor(std::size_t bytes);
    void removeImage(std::uint32_t id);

    std::map<std::uint32_t, Image> m_images;
    std::deque<std::uint32_t> m_order; // oldest first
    std::vector<Placement> m_placements;
    std::size_t m_bytes = 0;
    std::uint64_t m_serial = 0;
    std::uint32_t m_nextAutomaticId = 0x80000000u;

    // A transmission in chunks (m=1 ... m=0): its first chunk's keys and the payload so far.
    QByteArray m_pendingKeys;
    QByteArray m_pending;
    bool m_pendingActive = false;
};
