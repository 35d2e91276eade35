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

    std::vector<const TerminalImageStore::Placement*> shown;
    for (const TerminalImageStore::Placement& placement : placements) {
        const auto found = rowOfLine.find(placement.line);
        if (found != rowOfLine.end() && found->second + placement.rows > 0 && store.image(placement.imageId))
            shown.push_back(&placement);
    }
    // Lower z first; the same z in the order they were placed.
    std::stable_sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) { return a->zIndex < b->zIndex; });
    std::vector<Item> items;
    items.reserve(shown.size());
    for (const TerminalImageStore::Placement* placement : shown)
        items.push_back(layout(*placement, *store.image(placement->imageId), rowOfLine.at(placement->line), cellSize));
    return items;
}

TerminalImageLayout::Item TerminalImageLayout::layout(const TerminalImageStore::Placement& placement,
                                                      const TerminalImageStore::Image& image, int viewportRow, QSizeF cellSize)
{
    Item item;
    item.image = &image;
    constexpr int underBackgrounds = -1073741824;
    item.layer = placement.zIndex < underBackgrounds ? Layer::UnderBackgrounds
        : placement.zIndex < 0                        ? Layer::UnderText
                                                      : Layer::OverText;
    const QRect whole(0, 0, image.width, image.height);
    const QRect part = placement.sourceRect.isValid() ? placement.sourceRect.intersected(whole) : whole;
    item.source = QRectF(part.isEmpty() ? whole : part);
    // On whole pixels, so that both renderers cover exactly the same ones. The picture starts
    // at its offset into the first cell and fills the cells it covers from there.
    const auto edge = [](qreal position) { return static_cast<qreal>(std::lround(position)); };
    const qreal cellLeft = placement.column * cellSize.width();
    const qreal cellTop = viewportRow * cellSize.height();
    const qreal left = edge(cellLeft + std::clamp<qreal>(placement.cellOffset.x(), 0, cellSize.width() - 1));
    const qreal top = edge(cellTop + std::clamp<qreal>(placement.cellOffset.y(), 0, cellSize.height() - 1));
    item.target = QRectF(left, top, std::max<qreal>(1, edge((placement.column + placement.columns) * cellSize.width()) - left),
                         std::max<qreal>(1, edge((viewportRow + placement.rows) * cellSize.height()) - top));
    return item;
}
