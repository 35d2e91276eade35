#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small line symbols of the window chrome (the find bar's magnifying glass and arrows, the
// banners' status symbols), drawn as vector shapes in one colour so that they scale with the
// font and take their colour from ChromePalette like text does.
namespace ChromeSymbol {

enum class Name {
    magnifyingGlass,
    chevronUp,
    chevronDown,
    xmark,
    stopCircle,
    boltHorizontalCircle,
    arrowClockwiseCircle,
    wifiExclamationmark,
    arrowUpCircle,
    arrowDownCircle,
};

// Draws `name` into the square centred in `rect`, stroked and filled in `color`.
void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);

} // namespace ChromeSymbol
