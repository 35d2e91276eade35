#include "Views/Terminal/TerminalScrollAccumulator.h"

#include <cmath>

int TerminalScrollAccumulator::rows(double scrollingDeltaY, bool hasPreciseDeltas, double cellHeight)
{
    if (scrollingDeltaY == 0 || !std::isfinite(scrollingDeltaY) || !(cellHeight > 0))
        return 0;
    const double points = (hasPreciseDeltas ? scrollingDeltaY : scrollingDeltaY * 3 * cellHeight) + remainderPoints;
    const double rows = std::trunc(points / cellHeight);
    remainderPoints = points - rows * cellHeight;
    return static_cast<int>(rows);
}
