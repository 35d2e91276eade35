#pragma once

#include <QColor>
#include <QIcon>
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
    newSession,        // a square with a pencil
    terminal,          // a window with a prompt
    chevronRight,
    lock,
    gear,
    folderPlus,
    microphone,
    microphoneFilled,
    command,           // the looped command sign
    sidebarLeft,       // a window with a column on its left
};

// Draws `name` into the square centred in `rect`, stroked and filled in `color`.
void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);

// An icon of `name` in `color`, `size` logical pixels square, sharp on high-density screens.
QIcon icon(Name name, const QColor& color, int size = 16);

} // namespace ChromeSymbol
