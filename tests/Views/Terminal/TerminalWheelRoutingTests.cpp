#include "Views/Terminal/TerminalScrollAccumulator.h"
#include "Views/Terminal/TerminalWheelRouting.h"

#include <gtest/gtest.h>

#include <QList>

#include <limits>

namespace {

using TerminalWheelRouting::Context;
using TerminalWheelRouting::Translation;

Context tracking(int columns = 80, int rows = 24)
{
    return Context{true, true, QSizeF(800, 480), columns, rows};
}

TEST(TerminalWheelRouting, repeatsHarderTurnsMore)
{
    struct Case {
        double deltaY;
        int rows;
        int button;
        int repeat;
    };
    const QList<Case> cases = {
        {0.5, 24, 4, 1}, {1.9, 24, 4, 1}, {-2, 24, 5, 3}, {5.9, 24, 4, 3}, {7, 24, 4, 10},
        {-9.5, 24, 5, 10}, {-12, 50, 5, 50}, {-12, 10, 5, 20}, {12, 21, 4, 21}, {12, 20, 4, 20},
    };
    for (const Case& c : cases) {
        const auto result = TerminalWheelRouting::translation(c.deltaY, QPointF(10, 10), tracking(80, c.rows));
        ASSERT_TRUE(result.has_value()) << c.deltaY;
        EXPECT_EQ(result->button, c.button) << c.deltaY;
        EXPECT_EQ(result->repeatCount, c.repeat) << c.deltaY << " on " << c.rows << " rows";
    }
}

TEST(TerminalWheelRouting, routesByMouseModeAndScreen)
{
    using TerminalWheelRouting::Route;
    struct Case {
        bool allowsReporting, tracking, alternate;
        Route route;
    };
    const QList<Case> cases = {
        {true, true, false, Route::MouseReports},
        {true, true, true, Route::MouseReports},  // vim or htop with the mouse on
        {true, false, true, Route::CursorKeys},   // less, man: no history on this screen
        {false, true, true, Route::CursorKeys},   // reporting forbidden: still no history
        {true, false, false, Route::Scrollback},
        {false, true, false, Route::Scrollback},
    };
    for (const Case& c : cases) {
        Context context = tracking();
        context.allowsMouseReporting = c.allowsReporting;
        context.isMouseTrackingActive = c.tracking;
        context.isAlternateScreenActive = c.alternate;
        EXPECT_EQ(TerminalWheelRouting::route(context), c.route)
            << c.allowsReporting << c.tracking << c.alternate;
    }
}

TEST(TerminalWheelRouting, pointerPositionsClampIntoTheGrid)
{
    struct Case {
        QPointF location;
        int column, row, pixelX, pixelY;
    };
    // Cells of 10 x 20 pixels.
    const QList<Case> cases = {
        {{-30, 35}, 0, 1, 0, 35},
        {{805, 479.9}, 79, 23, 800, 479},
        {{400, 480}, 40, 23, 400, 480}, // the bottom edge is the last row
        {{19.9, 0}, 1, 0, 19, 0},
        {{400, 900}, 40, 23, 400, 480},
    };
    for (const Case& c : cases) {
        const auto result = TerminalWheelRouting::translation(1, c.location, tracking());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, (Translation{4, 1, c.column, c.row, c.pixelX, c.pixelY}))
            << c.location.x() << "," << c.location.y();
    }
}

TEST(TerminalWheelRouting, noReportsWithoutTrackingOrGrid)
{
    const QPointF p(10, 10);
    EXPECT_FALSE(TerminalWheelRouting::translation(0, p, tracking()));
    EXPECT_FALSE(TerminalWheelRouting::translation(1, p, Context{false, true, QSizeF(800, 480), 80, 24}));
    EXPECT_FALSE(TerminalWheelRouting::translation(1, p, Context{true, false, QSizeF(800, 480), 80, 24}));
    EXPECT_FALSE(TerminalWheelRouting::translation(1, p, Context{true, true, QSizeF(800, 480), 0, 24}));
    EXPECT_FALSE(TerminalWheelRouting::translation(1, p, Context{true, true, QSizeF(800, 480), 80, 0}));
    EXPECT_FALSE(TerminalWheelRouting::translation(1, p, Context{true, true, QSizeF(0, 480), 80, 24}));
    EXPECT_FALSE(TerminalWheelRouting::translation(std::numeric_limits<double>::quiet_NaN(), p, tracking()));
}

TEST(TerminalScrollAccumulator, carriesTheFractionOfPreciseDeltas)
{
    TerminalScrollAccumulator accumulator;
    const double cell = 20;
    EXPECT_EQ(accumulator.rows(8, true, cell), 0);
    EXPECT_EQ(accumulator.rows(8, true, cell), 0);
    EXPECT_EQ(accumulator.rows(8, true, cell), 1);
    EXPECT_NEAR(accumulator.remainderPoints, 4, 1e-9);

    // Reversing direction works off the remainder before moving the other way.
    EXPECT_EQ(accumulator.rows(-10, true, cell), 0);
    EXPECT_NEAR(accumulator.remainderPoints, -6, 1e-9);
    EXPECT_EQ(accumulator.rows(-40, true, cell), -2);
    EXPECT_NEAR(accumulator.remainderPoints, -6, 1e-9);
}

TEST(TerminalScrollAccumulator, wheelStepsAreThreeRowsAndBadInputMovesNothing)
{
    TerminalScrollAccumulator accumulator;
    EXPECT_EQ(accumulator.rows(1, false, 17), 3);
    EXPECT_EQ(accumulator.rows(-2, false, 17), -6);
    EXPECT_EQ(accumulator.remainderPoints, 0);

    accumulator.remainderPoints = 5;
    EXPECT_EQ(accumulator.rows(0, true, 20), 0);
    EXPECT_EQ(accumulator.rows(std::numeric_limits<double>::infinity(), true, 20), 0);
    EXPECT_EQ(accumulator.rows(30, true, 0), 0);
    EXPECT_EQ(accumulator.rows(30, true, -1), 0);
    EXPECT_EQ(accumulator.remainderPoints, 5);
}

} // namespace
