#pragma once

#include <QRectF>

#include <optional>

class TerminalView;

// Where the caret of a terminal view lies, in points from the view's top-left corner: a
// snapshot of the grid, the cursor's cell on the live screen and the view's bounds. The
// overlays that float next to the caret (the suggestion panel, the inline command description)
// turn it into a Placement by their own rules.
//
// The view's scroll position is not taken into account: the caret row counts from the top of
// the live screen. The cursor is clamped to 0 from below only.
struct TerminalCaretGeometry {
    // Where an overlay goes, in points from the pane's top-left corner.
    struct Placement {
        double top = 0;
        double leading = 0;
        // Placed above the caret line, because there was no room below it.
        bool isAbove = false;

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    int columns = 1;      // at least 1
    int rows = 1;         // at least 1
    int caretRow = 0;     // from the top of the live screen, never negative
    int caretColumn = 0;  // never negative
    QRectF bounds;        // width and height both positive

    // The snapshot of `view`: absent without a view, with an empty grid, or before the view
    // has a size.
    static std::optional<TerminalCaretGeometry> of(const TerminalView* view);
    // The same from plain values, with the same rules.
    static std::optional<TerminalCaretGeometry> make(int columns, int rows, int caretRow, int caretColumn,
                                                     const QRectF& bounds);

    double cellWidth() const { return bounds.width() / columns; }
    double cellHeight() const { return bounds.height() / rows; }
    double caretLeft() const { return caretColumn * cellWidth(); }
    double caretTop() const { return caretRow * cellHeight(); }

    friend bool operator==(const TerminalCaretGeometry&, const TerminalCaretGeometry&) = default;
};
