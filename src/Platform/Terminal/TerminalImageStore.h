#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct TerminalGraphicsCommand;

// Images a program sent with the kitty graphics protocol (APC G) or as sixels (DCS q), kept as
// it sent them (raw RGB, RGBA or PNG bytes, inflated when they came compressed, or the sixel
// data; decoding is the view's, which may use Qt Gui and other threads), and where they are
// placed: anchored to a line by its id, so a placement scrolls with the text and goes with its
// line.
//
// The data comes in the command itself, or from a file, a temporary file or a shared memory
// object the program names (read by TerminalImageTransmission, which checks the name). Every
// failure to get an image from such a medium gets one answer, whatever went wrong, and a file
// is only ever taken as a PNG image, whole and well formed: the answers tell a program that a
// path holds a picture, never that a file exists or how large it is. A temporary file or a
// shared memory object is removed only once it was taken as an image.
//
// Text written or erased over a sixel image replaces its pixels in those cells, as on a VT340
// and in xterm; kitty placements keep their own layering (z).
//
// Bounded: the images of a terminal cost at most maximumBytes (their data, and imageOverhead
// for each, so that a flood of tiny images is bounded too); to make room, the oldest images
// that no placement shows on the screen go first, then the oldest of all. At most
// maximumPlacements placements; the oldest goes first.
class TerminalImageStore {
public:
    static constexpr std::size_t maximumBytes = 64 << 20;
    // What an image costs beyond its data: its entries in the store's maps and the data's
    // header, rounded up.
    static constexpr std::size_t imageOverhead = 256;
    static constexpr int maximumPlacements = 4096;
    static constexpr int maximumSide = 10000; // pixels
    static constexpr int maximumCells = 1000; // columns or rows one placement covers

    // The answer to every failure to get an image's data from a file or shared memory.
    static constexpr const char* mediumError = "EBADF:could not read the image data";

    enum class Format { Rgb, Rgba, Png, Sixel };

    struct Image {
        std::uint32_t id = 0;
        std::uint32_t number = 0; // the program's I=, 0 when it gave none
        Format format = Format::Png;
        int width = 0;  // pixels; for PNG from the header, for a sixel as measured
        int height = 0;
        QByteArray data;
        std::uint64_t serial = 0; // unique in the process; changes when the image is replaced
    };

    // An image shown on the screen. The painter draws sourceRect of the image into the cells
    // from (line, column), columns wide and rows high, shifted by cellOffset pixels.
    struct Placement {
        std::uint32_t imageId = 0;
        std::uint32_t placementId = 0; // the program's p=; 0 when it gave none
        TerminalLineId line = 0; // the line of the top row
        int column = 0;
        int columns = 1; // cells covered
        int rows = 1;
        QRect sourceRect;  // the part of the image shown, in image pixels (x, y, w, h; all of it by default)
        QPoint cellOffset; // pixels from the top-left corner of the first cell (X, Y)
        // z: drawn above the text when 0 or more, below it when negative, and below the cells'
        // own backgrounds too under -1,073,741,824; among placements, by increasing z.
        int zIndex = 0;
    };

    // The cells of a sixel placement that text has replaced: `columns` by `rows` flags, row by
    // row, set where the image no longer shows.
    struct HiddenCells {
        int columns = 0;
        int rows = 0;
        std::vector<bool> cells;
        int count = 0; // flags set
        bool hidden(int row, int column) const { return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)]; }
    };

    // Where a command is carried out: the cursor's line, row and column, the cell size in
    // pixels, the screen's rows and the lines of the history above them, and the line at a row
    // counted from the top of the screen (negative in the history, down to -historyRows).
    struct Context {
        TerminalLineId line = 0;
        int row = 0;
        int column = 0;
        int cellWidth = 8;
        int cellHeight = 16;
        int screenRows = 1;
        int historyRows = 0;
        std::function<TerminalLineId(int row)> lineAt;
    };

    // The result of a command: the answer for the program (may be empty); for a placement, the
    // cells it covers and whether the cursor moves past them; whether what is shown changed.
    struct Result {
        QByteArray reply;
        std::optional<Placement> placed;
        bool moveCursor = true;
        bool changed = false;
    };

    // One APC G body (without the "G"): "key=value,...;base64 payload".
    Result command(const QByteArray& body, const Context& context);

    // An image decoded or measured by the emulator itself (a sixel), placed at the context's
    // cell at its own size; returns the placement.
    Placement addPlaced(Format format, int width, int height, QByteArray data, const Context& context);

    // Text replaces a sixel image's pixels: row `row` of the placement of image `imageId` lies
    // on `line`, and text written there hides the image in the cells written.
    void trackTextOver(std::uint32_t imageId, int row, TerminalLineId line);
    // Whether any line carries a sixel image that text replaces (a cheap test for the
    // emulator's writing paths).
    bool hasTextReplacedImages() const { return !m_textLines.empty(); }
    // Text was written or erased on `line` in the columns [first, end): the sixel images there
    // give way. Returns whether what is shown changed. An image hidden whole goes.
    bool textWritten(TerminalLineId line, int first, int end);
    // The cells of an image's placement that text replaced; null when none were.
    const HiddenCells* hiddenCells(std::uint32_t imageId) const;

    const Image* image(std::uint32_t id) const;
    // Oldest first. (A deque: the oldest goes in constant time when the limit is reached.)
    const std::deque<Placement>& placements() const { return m_placements; }
    std::size_t imageCount() const { return m_images.size(); }
    void clear();
    // Removes the placements anchored to any of these lines (their text was erased).
    void removePlacementsOn(const std::vector<TerminalLineId>& lines);
    std::size_t memoryUsage() const;

private:
    Result transmit(const TerminalGraphicsCommand& command, const QByteArray& payload, const Context& context);
    Result put(const TerminalGraphicsCommand& command, const Context& context);
    Result remove(const TerminalGraphicsCommand& command, const Context& context);
    std::optional<Placement> place(const Image& image, const TerminalGraphicsCommand& command, const Context& context);
    void addPlacement(const Placement& placement);
    void erasePlacementsIf(const std::function<bool(const Placement&)>& goes);
    const Image* newestNumbered(std::uint32_t number) const;
    std::uint32_t unusedId();
    void store(Image image, const Context& context);
    void evictFor(std::size_t cost, std::uint32_t incoming, const Context& context);
    std::unordered_set<std::uint32_t> shownImages(const Context& context) const;
    void removeImage(std::uint32_t id);
    static std::size_t costOf(const Image& image) { return static_cast<std::size_t>(image.data.size()) + imageOverhead; }

    std::map<std::uint32_t, Image> m_images;
    std::map<std::uint64_t, std::uint32_t> m_bySerial; // image ids, oldest first
    std::deque<Placement> m_placements;
    std::unordered_map<std::uint32_t, int> m_placementCounts; // placements per image id, when any
    std::size_t m_bytes = 0; // the cost of the images
    std::uint32_t m_nextAutomaticId = 0x80000000u;

    // Sixel images text replaces: the cells hidden, and the lines each image covers. For each
    // line, the images on it and the row of their placement it is.
    struct TextCover {
        HiddenCells hidden;
        int column = 0;
        std::vector<TerminalLineId> lines;
    };
    std::unordered_map<std::uint32_t, TextCover> m_textCovers;
    std::unordered_map<TerminalLineId, std::vector<std::pair<std::uint32_t, int>>> m_textLines;

    // A transmission in chunks (m=1 ... m=0): its first chunk's keys and the payload so far.
    QByteArray m_pendingKeys;
    QByteArray m_pending;
    bool m_pendingActive = false;
};
