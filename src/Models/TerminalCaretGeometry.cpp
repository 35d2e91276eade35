/*
 * Takes a snapshot of a terminal view's grid, cursor and bounds; of() reads the view and leaves
 * the checks to make(), so live views and plain values follow the same rules.
 */
#include "Models/TerminalCaretGeometry.h"

#include "Platform/TerminalView/TerminalView.h"

#include <algorithm>

std::optional<TerminalCaretGeometry> TerminalCaretGeometry::of(const TerminalView* view)
{
    if (!view)
        return std::nullopt;
    const ScreenPoint cursor = view->emulator().cursorPosition();
    return make(view->columns(), view->rows(), cursor.row, cursor.column, QRectF(view->rect()));
}

std::optional<TerminalCaretGeometry> TerminalCaretGeometry::make(int columns, int rows, int caretRow, int caretColumn,
                                                                 const QRectF& bounds)
{
    if (columns < 1 || rows < 1)
        return std::nullopt;
    // Written as a negated "greater than" so that a NaN size is refused along with zero and
    // negative ones.
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return std::nullopt;
    return TerminalCaretGeometry{columns, rows, std::max(caretRow, 0), std::max(caretColumn, 0), bounds};
}
