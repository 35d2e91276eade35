#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/TerminalView/TerminalView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

std::vector<TerminalImageLayout::Item> TerminalImageLayout::visibleItems(const TerminalView& view, QSizeF cellSize)
{
    const TerminalEmulator& emulator = view.emulator();
    const TerminalImageStore& store = emulator.images();
    const std::vector<TerminalImageStore::Placement>& placements = store.placements();
    if (placements.empty())
        return {};
    // The lines an image shown now can start on: those on view, and above them as many as the
    // tallest placement reaches down. Each is found by its id here rather than each placement's
    // line searched for through the whole buffer.
    int tallest = 1;
    for (const TerminalImageStore::Placement& placement : placements)
        tallest = std::max(tallest, placement.rows);
    const TerminalBuffer& buffer = emulator.activeBuffer();
    const int first = view.bufferLineAt(0);
    const int from = std::max(0, first - (tallest - 1));
    const int to = std::min(buffer.lineCount(), first + view.rows());
    std::unordered_map<TerminalLineId, int> rowOfLine;
    rowOfLine.reserve(static_cast<std::size_t>(std::max(0, to - from)));
    for (int line = from; line < to; ++line)
        rowOfLine.emplace(buffer.bufferLine(line).id(), line - first);

    std::vector<Item> items;
    for (const TerminalImageStore::Placement& placement : placements) {
        const auto found = rowOfLine.find(placement.line);
        if (found == rowOfLine.end() || found->second + placement.rows <= 0)
            continue;
        const TerminalImageStore::Image* image = store.image(placement.imageId);
        if (!image)
            continue;
        items.push_back(layout(placement, *image, found->second, cellSize));
    }
    return items;
}

TerminalImageLayout::Item TerminalImageLayout::layout(const TerminalImageStore::Placement& placement,
                                                      const TerminalImageStore::Image& image, int viewportRow, QSizeF cellSize)
{
    Item item;
    item.image = &image;
    item.source = QRectF(0, 0, image.width, image.height);
    // On whole pixels, so that both renderers cover exactly the same ones.
    const auto edge = [](qreal position) { return static_cast<qreal>(std::lround(position)); };
    const qreal left = edge(placement.column * cellSize.width());
    const qreal top = edge(viewportRow * cellSize.height());
    item.target = QRectF(left, top, edge((placement.column + placement.columns) * cellSize.width()) - left,
                         edge((viewportRow + placement.rows) * cellSize.height()) - top);
    return item;
}
