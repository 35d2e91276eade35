#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Clock;
class ClockTimer;

// The blinking of one terminal view: which phase blinking text and a blinking cursor are in,
// and the two timers that turn the phases over.
//
// Blinking text (SGR 5 and 6) is shown and hidden every textInterval while the window is
// active and some row on screen holds blinking text. The renderers tell it, as they draw each
// row, whether the row blinks (rowDrawn()); at each turn only those rows are redrawn. With no
// blinking row, or the window inactive, the text is shown and its timer stopped.
//
// A blinking cursor (the program's choice, DECSCUSR) is shown and hidden every cursor interval
// (half the desktop's cursor flash time; 0 means the desktop wants no blinking) while the view
// has the keyboard focus, and shown again for a whole interval after each key press, so it
// stays put while the user types. A steady cursor runs no timer.
class TerminalBlinker {
public:
    static constexpr std::chrono::milliseconds textInterval{500};

    // `redrawRow` redraws one viewport row; `redrawCursor` the cursor's cell.
    TerminalBlinker(Clock& clock, std::function<void(int row)> redrawRow, std::function<void()> redrawCursor);
    ~TerminalBlinker();

    // Whether blinking text is drawn now (false in the hidden half of its period).
    bool isTextShown() const { return m_textShown; }
    // Whether the cursor is drawn now.
    bool isCursorShown() const { return m_cursorShown; }

    // The renderers' report: the viewport row was just drawn and does (or does not) hold
    // blinking text.
    void rowDrawn(int row, bool blinking);
    // The grid has this many rows now (the renderers report every row again after a resize).
    void setRowCount(int rows);

    void setWindowActive(bool active);
    void setFocused(bool focused);
    void setCursorBlinking(bool blinking);
    // 0 (or less) turns the cursor's blinking off.
    void setCursorInterval(std::chrono::milliseconds interval);
    void keyPressed();

    bool isTextTimerActive() const;
    bool isCursorTimerActive() const;
    int blinkingRowCount() const { return m_blinkingRows; }

private:
    void updateTextTimer();
    void updateCursorTimer();
    void turnText();
    void turnCursor();

    std::function<void(int)> m_redrawRow;
    std::function<void()> m_redrawCursor;
    std::unique_ptr<ClockTimer> m_textTimer;
    std::unique_ptr<ClockTimer> m_cursorTimer;
    // One entry per viewport row: 1 where the row last drawn held blinking text.
    std::vector<std::uint8_t> m_rows;
    int m_blinkingRows = 0;
    std::chrono::milliseconds m_cursorInterval{500};
    bool m_textShown = true;
    bool m_cursorShown = true;
    bool m_windowActive = false;
    bool m_focused = false;
    bool m_cursorBlinking = false;
};
