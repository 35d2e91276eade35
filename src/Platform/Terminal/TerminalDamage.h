#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// What changed on the live screen since the view last took the damage
// (TerminalEmulator::takeDamage()).
struct TerminalDamage {
    // Everything must be redrawn (screen switch, resize, reset, history cleared).
    bool full = false;
    // Lines the whole screen moved up into the history (or off the top, without history),
    // summed over the period. Every row counts as damaged when it is not 0.
    int scrolledLines = 0;
    // One entry per screen row, non-zero when the row changed.
    std::vector<std::uint8_t> rows;
    // The cursor moved, appeared, disappeared or changed shape.
    bool cursor = false;

    bool isEmpty() const
    {
        return !full && scrolledLines == 0 && !cursor && std::none_of(rows.begin(), rows.end(), [](std::uint8_t r) { return r != 0; });
    }
    bool isRowDamaged(int row) const
    {
        return full || scrolledLines > 0 || (row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)] != 0);
    }
};
