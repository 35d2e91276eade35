#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

// Decides where a wheel event over a terminal goes: mouse-wheel reports for a program that
// switched on mouse tracking, cursor Up/Down keys for a full-screen program on the alternate
// screen that did not (a pager such as less or man: the alternate screen has no history, so
// the wheel moves the page, as xterm's alternate-scroll mode does), and otherwise the history.
namespace TerminalWheelRouting {

struct Context {
    // The view lets mouse events reach the program.
    bool allowsMouseReporting = true;
    // The program has switched on a mouse tracking mode.
    bool isMouseTrackingActive = false;
    // The view's size; positions are measured from its top-left corner.
    QSizeF bounds;
    int columnCount = 0;
    int rowCount = 0;
    // The alternate screen is shown.
    bool isAlternateScreenActive = false;
};

enum class Route {
    MouseReports, // translation() says which
    CursorKeys,   // one Up (wheel up) or Down key per row the wheel moved
    Scrollback,   // the history moves by the rows the wheel moved
};

// Where the wheel goes in `context`.
Route route(const Context& context);

struct Translation {
    // 4 for wheel up, 5 for wheel down.
    int button = 4;
    // How many reports to send.
    int repeatCount = 1;
    // The zero-based cell under the pointer.
    int column = 0;
    int row = 0;
    // The pointer's position in pixels from the view's top-left corner.
    int pixelX = 0;
    int pixelY = 0;

    bool operator==(const Translation&) const = default;
};

// The reports for a wheel motion of `deltaY` steps (positive: up) at `location`; absent when
// there is no motion, mouse reporting is not allowed or not active, or the grid or the view
// is empty. Harder turns repeat more: below 2 steps once, 2 to 5 three times, 6 to 9 ten
// times, from 10 on a screenful (at least 20).
std::optional<Translation> translation(double deltaY, QPointF location, const Context& context);

} // namespace TerminalWheelRouting
