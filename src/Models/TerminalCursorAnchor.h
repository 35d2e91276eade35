#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"

// Where a terminal's cursor stood, tied to the line object that held it rather than to a row
// number, so the place can be found again after the screen scrolled. Once the emulator has
// discarded that line the anchor no longer resolves, and users fall back to a row count.
struct TerminalCursorAnchor {
    TerminalLineId line = 0;
    int column = 0;

    bool operator==(const TerminalCursorAnchor&) const = default;
};
