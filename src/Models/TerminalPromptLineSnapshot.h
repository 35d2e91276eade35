#pragma once

#include <QString>

// The line at a terminal's cursor, as the remote integration's prompt test reads it.
struct TerminalPromptLineSnapshot {
    // The cursor's row with up to four soft-wrapped rows above it joined in front, trailing
    // blanks removed; empty while the view is scrolled back.
    QString text;
    // The cursor's position in cells from the start of `text`.
    int cursorColumn = 0;
    // The terminal shows its alternate screen (a full-screen program runs).
    bool isAlternateScreen = false;
    // The row above the first row of `text`, trailing blanks removed; empty when there is none.
    QString previousLine;

    bool operator==(const TerminalPromptLineSnapshot&) const = default;
};
