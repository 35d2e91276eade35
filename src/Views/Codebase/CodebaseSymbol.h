#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The line symbols of the codebase tree and the git history: folders, documents, the git
// mark and the popover's state symbols, drawn as vector shapes in one colour.
namespace CodebaseSymbol {

enum class Name {
    folder,
    folderFill,
    docText,
    git,
    warningTriangle,
    tray,
    checkmark,
};

void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);

// `name` in `color`, `side` logical pixels square, sharp at the given device pixel ratio.
QPixmap pixmap(Name name, const QColor& color, int side, qreal devicePixelRatio);

} // namespace CodebaseSymbol
