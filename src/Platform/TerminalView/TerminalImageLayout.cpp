#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/TerminalView/TerminalView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

std::vector<TerminalImageLayout::Item> TerminalImageLayout::visibleItems(const TerminalView& view, QSizeF cellSize)
{
    const TerminalEmulator& emulator = view.emulator();
    const TerminalImageStore& store = emulator.images();
    const auto& placements = store.placements();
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
    for (const TerminalImageStore::Placement* placement : shown) {
        const int viewportRow = rowOfLine.at(placement->line);
        const Item whole = layout(*placement, *store.image(placement->imageId), viewportRow, cellSize);
        if (const TerminalImageStore::HiddenCells* hidden = store.hiddenCells(placement->imageId))
            addShownParts(whole, *placement, *hidden, viewportRow, cellSize, items);
        else
            items.push_back(whole);
    }
    return items;
}

// The parts of a placement whose cells text has not replaced: runs of rows untouched as one
// band, and in a touched row each run of cells still shown. Each part shows the part of the
// source that falls there when the whole is drawn.
void TerminalImageLayout::addShownParts(const Item& whole, const TerminalImageStore::Placement& placement,
                                        const TerminalImageStore::HiddenCells& hidden, int viewportRow, QSizeF cellSize,
                                        std::vector<Item>& items)
{
    if (hidden.columns != placement.columns || hidden.rows != placement.rows || whole.target.isEmpty())
        return;
    const auto edge = [](qreal position) { return static_cast<qreal>(std::lround(position)); };
    const qreal scaleX = whole.source.width() / whole.target.width();
    const qreal scaleY = whole.source.height() / whole.target.height();
    const auto add = [&](int firstRow, int endRow, int firstColumn, int endColumn) {
        const QRectF cells(QPointF(edge((placement.column + firstColumn) * cellSize.width()), edge((viewportRow + firstRow) * cellSize.height())),
                           QPointF(edge((placement.column + endColumn) * cellSize.width()), edge((viewportRow + endRow) * cellSize.height())));
        const QRectF target = cells.intersected(whole.target);
        if (target.isEmpty())
            return;
        Item part = whole;
        part.target = target;
        part.source = QRectF(whole.source.left() + (target.left() - whole.target.left()) * scaleX,
                             whole.source.top() + (target.top() - whole.target.top()) * scaleY, target.width() * scaleX,
                             target.height() * scaleY);
        items.push_back(part);
    };
    int band = -1; // the first of the untouched rows before `row`, or -1
    for (int row = 0; row < hidden.rows; ++row) {
        bool touched = false;
        for (int column = 0; column < hidden.columns && !touched; ++column)
            touched = hidden.hidden(row, column);
        if (!touched) {
            if (band < 0)
                band = row;
            continue;
        }
        if (band >= 0)
            add(band, row, 0, hidden.columns);
        band = -1;
        for (int column = 0; column < hidden.columns;) {
            if (hidden.hidden(row, column)) {
                ++column;
                continue;
            }
            int end = column + 1;
            while (end < hidden.columns && !hidden.hidden(row, end))
                ++end;
            add(row, row + 1, column, end);
            column = end;
        }
    }
    if (band >= 0)
        add(band, hidden.rows, 0, hidden.columns);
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
