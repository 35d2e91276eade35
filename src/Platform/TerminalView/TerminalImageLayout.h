#pragma once

#include "Platform/Terminal/TerminalImageStore.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

class TerminalView;

// Where the images placed on a terminal's lines (sixel, kitty graphics) are drawn: the one
// place that turns a TerminalImageStore placement into rectangles, used by both renderers so
// that they draw every image at the same cells and size.
class TerminalImageLayout {
public:
    // Where an image goes among the cells: under their backgrounds (a z below -1,073,741,824),
    // over the backgrounds but under the text (a negative z), or over the text.
    enum class Layer { UnderBackgrounds, UnderText, OverText };

    struct Item {
        const TerminalImageStore::Image* image = nullptr;
        Layer layer = Layer::OverText;
        // The part of the image to draw, in its pixels, and where it goes, in view pixels.
        QRectF source;
        QRectF target;
    };

    // The placements that show in the view now, in the store's order (later ones on top). A
    // sixel placement that text was written over comes in parts: the cells text replaced are
    // left out. The cost grows with the placements and the rows a placement may span, never
    // with the length of the history.
    static std::vector<Item> visibleItems(const TerminalView& view, QSizeF cellSize);

    // Where a placement whose top row is `viewportRow` (negative above the view) is drawn.
    static Item layout(const TerminalImageStore::Placement& placement, const TerminalImageStore::Image& image, int viewportRow,
                       QSizeF cellSize);

private:
    static void addShownParts(const Item& whole, const TerminalImageStore::Placement& placement,
                              const TerminalImageStore::HiddenCells& hidden, int viewportRow, QSizeF cellSize, std::vector<Item>& items);
};
