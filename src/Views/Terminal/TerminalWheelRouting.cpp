#include "Views/Terminal/TerminalWheelRouting.h"

#include <algorithm>
#include <cmath>

namespace TerminalWheelRouting {

Route route(const Context& context)
{
    if (context.allowsMouseReporting && context.isMouseTrackingActive)
        return Route::MouseReports;
    return context.isAlternateScreenActive ? Route::CursorKeys : Route::Scrollback;
}

std::optional<Translation> translation(double deltaY, QPointF location, const Context& context)
{
    const double width = context.bounds.width();
    const double height = context.bounds.height();
    if (deltaY == 0 || !std::isfinite(deltaY) || !context.allowsMouseReporting || !context.isMouseTrackingActive
        || context.columnCount < 1 || context.rowCount < 1 || !(width > 0) || !(height > 0))
        return std::nullopt;

    Translation result;
    const double magnitude = std::trunc(std::abs(deltaY));
    if (magnitude < 2)
        result.repeatCount = 1;
    else if (magnitude <= 5)
        result.repeatCount = 3;
    else if (magnitude <= 9)
        result.repeatCount = 10;
    else
        result.repeatCount = context.rowCount >= 21 ? context.rowCount : 20;

    const double x = std::min(width, std::max(0.0, location.x()));
    const double y = std::min(height, std::max(0.0, location.y()));
    result.column = std::clamp(static_cast<int>(x / (width / context.columnCount)), 0, context.columnCount - 1);
    result.row = std::clamp(static_cast<int>(y / (height / context.rowCount)), 0, context.rowCount - 1);
    result.pixelX = static_cast<int>(x);
    result.pixelY = static_cast<int>(y);
    result.button = deltaY > 0 ? 4 : 5;
    return result;
}

} // namespace TerminalWheelRouting
