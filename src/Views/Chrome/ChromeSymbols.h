#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The small line symbols of the window chrome, drawn with the painter so that they look the
// same whatever icon theme the desktop has (or none, as under a bare X server).
namespace ChromeSymbols {

enum class Symbol {
    newSession,      // a square with a pencil
    terminal,        // a window with a prompt
    chevronRight,
    xmark,
    lock,
    gear,
    arrowDownCircle,
    folderPlus,
    microphone,
    microphoneFilled,
    command,         // the looped command sign
};

// Draws `symbol` centred in `rect` in `color`, its strokes scaled to the rect.
void paint(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color);

// An icon of `symbol` in `color`, `size` logical pixels square, sharp on high-density screens.
QIcon icon(Symbol symbol, const QColor& color, int size = 16);

} // namespace ChromeSymbols
