#pragma once

// Turns wheel and trackpad deltas into whole rows of scrollback, carrying the fraction of a
// row that precise (trackpad) deltas leave over to the next event, so slow scrolling still
// moves the text. One per terminal view; reset at the start of each trackpad gesture.
struct TerminalScrollAccumulator {
    // Distance in pixels not yet turned into rows; it keeps the sign of the motion.
    double remainderPoints = 0;

    // The rows to scroll for one event (positive: towards older lines). A precise delta is a
    // distance in pixels; any other is in wheel steps of three rows each. Nothing, and the
    // remainder unchanged, for a zero or non-finite delta or a cell height that is not
    // positive.
    int rows(double scrollingDeltaY, bool hasPreciseDeltas, double cellHeight);
};
