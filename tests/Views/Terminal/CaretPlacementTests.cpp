// Where the overlays next to the caret go: the caret geometry of a terminal view and the inline
// description's show rule, width estimate and placement.
#include "Models/TerminalCaretGeometry.h"
#include "Models/TerminalSession.h"
#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Platform/TerminalView/TerminalView.h"
#include "Services/QtPrinters.h"
#include "Views/Terminal/InlineDescriptionOverlay.h"
#include "Views/Terminal/InlineDescriptionView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Placement = TerminalCaretGeometry::Placement;

TEST(TerminalCaretGeometry, readsTheGridTheCursorAndTheBoundsOfAView)
{
    ManualClock clock;
    TerminalView view(clock);
    // There is no geometry for a missing view, and the result is empty instead of a set of zeros.
    EXPECT_FALSE(TerminalCaretGeometry::of(nullptr));
    view.resize(0, 0);
    EXPECT_FALSE(TerminalCaretGeometry::of(&view)) << "a view that is not laid out has no geometry";

    QFont font(QStringLiteral("Monospace"));
    font.setPixelSize(12);
    view.setTerminalFont(font);
    const QSizeF cell = view.cellSize();
    // The size leaves a little more than 30 by 8 cells. The rounding up and the extra pixel keep a
    // fractional cell size from costing the last column or row.
    view.resize(static_cast<int>(std::ceil(cell.width() * 30)) + 1, static_cast<int>(cell.height() * 8) + 1);
    view.show();
    // The escape sequence counts from 1, so it puts the cursor at row 3, column 10 counted from 0.
    // Printing the x then moves it on to column 11.
    view.feed("\x1b[4;11Hx");
    const auto geometry = TerminalCaretGeometry::of(&view);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->columns, 30);
    EXPECT_EQ(geometry->rows, 8);
    EXPECT_EQ(geometry->caretRow, 3);
    EXPECT_EQ(geometry->caretColumn, 11);
    EXPECT_EQ(geometry->bounds, QRectF(view.rect()));
}

TEST(TerminalCaretGeometry, derivesCellsAndCaretEdgesAndClampsNegativeCursors)
{
    // 640 / 80 gives cells 8 wide and 384 / 24 gives 16 high. The caret edges are 10 * 8 and 5 *
    // 16, so both come to 80.
    const auto geometry = TerminalCaretGeometry::make(80, 24, 5, 10, QRectF(0, 0, 640, 384));
    ASSERT_TRUE(geometry);
    EXPECT_DOUBLE_EQ(geometry->cellWidth(), 8);
    EXPECT_DOUBLE_EQ(geometry->cellHeight(), 16);
    EXPECT_DOUBLE_EQ(geometry->caretLeft(), 80);
    EXPECT_DOUBLE_EQ(geometry->caretTop(), 80);

    // A negative cursor is moved to 0 and still gives a geometry. A grid without columns or rows,
    // or bounds without height, gives none, as no cell size can be derived from it.
    const auto negative = TerminalCaretGeometry::make(80, 24, -2, -7, QRectF(0, 0, 640, 384));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->caretRow, 0);
    EXPECT_EQ(negative->caretColumn, 0);

    EXPECT_FALSE(TerminalCaretGeometry::make(0, 24, 0, 0, QRectF(0, 0, 640, 384)));
    EXPECT_FALSE(TerminalCaretGeometry::make(80, 0, 0, 0, QRectF(0, 0, 640, 384)));
    EXPECT_FALSE(TerminalCaretGeometry::make(80, 24, 0, 0, QRectF(0, 0, 640, 0)));
}

TEST(InlineDescriptionOverlay, showsForCommandsOfTwoCharactersAndSearchWordsOfThree)
{
    // Blanks around the line do not count, so " l " is as short as "l". A line starting with # is
    // a search: "#d" is too short, and a second word ends it. Prediction rows suppress a
    // description that would otherwise show.
    const struct {
        const char* line;
        bool predictionRows;
        bool shown;
    } cases[] = {
        {"l", false, false},
        {"ls", false, true},
        {"ls", true, false},
        {"  \tls\t ", false, true},
        {" l ", false, false},
        {"#d", false, false},
        {"#docker", false, true},
        {"#docker run", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineDescriptionOverlay::shouldShowDescription(QString::fromUtf8(c.line), c.predictionRows), c.shown)
            << '"' << c.line << '"' << (c.predictionRows ? " with prediction rows" : "");
}

TEST(InlineDescriptionOverlay, estimatesTheWidthFromTheTextWithinItsBounds)
{
    // With no description to measure, a fixed middle width is used, between the bounds of 180 and
    // 420 checked below.
    EXPECT_EQ(InlineDescriptionOverlay::descriptionWidthEstimate(std::nullopt), 240);
    const auto estimate = [](const char* name, const char* description) {
        return InlineDescriptionOverlay::descriptionWidthEstimate(
            CommandDescription{QString::fromUtf8(name), QString::fromUtf8(description), {}, {}, {}});
    };
    EXPECT_EQ(estimate("ls", "list"), 180) << "8*2 + 6*4 + 44 = 84, raised to the minimum";
    // 10 letters of name and 32 of description give 80 + 192 + 44 = 316, which is within the
    // bounds and left as it is.
    EXPECT_EQ(estimate("git commit", "Record changes to the repository"), 8 * 10 + 6 * 32 + 44);
    // 24 + 600 + 44 = 668 is cut to the maximum. The temporary string lives until the call
    // returns, so its c_str() stays valid.
    EXPECT_EQ(estimate("tar", std::string(100, 'x').c_str()), 420);
}

TEST(InlineDescriptionOverlay, placesTheDescriptionUnderTheCaretPulledLeftToFit)
{
    // A pane and view 800 points wide with 100 columns (cells of 8 by 16), 30 rows.
    const QSizeF pane(800, 480);
    const auto at = [&](int row, int column) { return TerminalCaretGeometry::make(100, 30, row, column, QRectF(0, 0, 800, 480)); };
    // A placement is top, left and whether it lies above the caret. At column 90 the caret is at
    // 720, but 800 - 300 - 8 = 492 is the furthest left edge that fits; 8 is the smallest. On the
    // last row, 464 + 16 + 4 = 484 passes the height of 480, so it goes to 464 - 48 = 416. In the
    // pane of 40, 20 - 48 is negative, so the top is held at 24.
    const struct {
        const char* what;
        std::optional<TerminalCaretGeometry> geometry;
        QSizeF pane;
        double estimate;
        Placement placement;
    } cases[] = {
        {"caret at column 90", at(3, 90), pane, 300, {3 * 16 + 16 + 4, 492, false}},
        {"caret at column 10", at(3, 10), pane, 300, {68, 80, false}},
        {"caret at column 0", at(3, 0), pane, 300, {68, 8, false}},
        {"first row: never above 24", at(0, 10), pane, 300, {24, 80, false}},
        {"last row: above the caret", at(29, 10), pane, 300, {29 * 16 - 48, 80, true}},
        {"no room below nor above", TerminalCaretGeometry::make(100, 2, 1, 10, QRectF(0, 0, 800, 40)), QSizeF(800, 40), 300,
         {24, 80, true}},
        {"no geometry", std::nullopt, pane, 300, {24, 8, false}},
        {"no height", at(3, 10), QSizeF(800, 0), 300, {24, 8, false}},
        {"narrow pane", at(3, 40), QSizeF(200, 480), 300, {68, 8, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineDescriptionOverlay::descriptionPlacement(c.geometry, c.pane, c.estimate), c.placement) << c.what;
}

TEST(InlineDescriptionOverlay, showsTheDescriptionTheLookupKnowsForTheTypedLine)
{
    InlineDescriptionOverlay overlay;
    overlay.resize(800, 480);
    TerminalSession session({QUuid::createUuid(), QStringLiteral("T"), QStringLiteral("/"), QDateTime::currentDateTimeUtc(), {}, true, {}});
    // Stands in for the real lookup and knows git lines alone, so each check below can tell a
    // known line from an unknown one.
    overlay.setLookup([](const QString& line) -> std::optional<CommandDescription> {
        if (line.trimmed().startsWith(QLatin1String("git")))
            return CommandDescription{QStringLiteral("git"), QStringLiteral("The content tracker"), {}, {}, {}};
        return std::nullopt;
    });
    overlay.setSession(&session);
    EXPECT_FALSE(overlay.shownDescription());

    session.setCurrentCommand(QStringLiteral("git st"));
    // The tests call refresh() after changing the session's command, so the check does not depend
    // on when the overlay would notice by itself.
    overlay.refresh();
    ASSERT_TRUE(overlay.shownDescription());
    EXPECT_EQ(overlay.descriptionView()->commandName(), "git");
    EXPECT_EQ(overlay.descriptionView()->descriptionText(), "The content tracker");
    EXPECT_FALSE(overlay.descriptionView()->isHidden());
    EXPECT_EQ(overlay.placement(), (Placement{24, 8, false})) << "no terminal view: the fallback place";

    // The autocomplete list takes the place of the description, which hides at once, without a
    // refresh().
    overlay.setAutocompleteOverlayVisible(true);
    EXPECT_FALSE(overlay.shownDescription());
    EXPECT_TRUE(overlay.descriptionView()->isHidden());
    overlay.setAutocompleteOverlayVisible(false);
    session.setCurrentCommand(QStringLiteral("make"));
    overlay.refresh();
    EXPECT_FALSE(overlay.shownDescription()) << "a line the lookup does not know";

    // This lookup answers any line, even "make", so the empty text is the one reason left for
    // showing nothing.
    overlay.setLookup([](const QString&) -> std::optional<CommandDescription> {
        return CommandDescription{QStringLiteral("git"), QString(), {}, {}, {}};
    });
    EXPECT_FALSE(overlay.shownDescription()) << "an empty description draws nothing";
    overlay.setLookup([](const QString& line) -> std::optional<CommandDescription> {
        if (line.trimmed().startsWith(QLatin1String("git")))
            return CommandDescription{QStringLiteral("git"), QStringLiteral("The content tracker"), {}, {}, {}};
        return std::nullopt;
    });

    // Only a line edited at the local prompt is described.
    session.setCurrentCommand(QStringLiteral("git status"));
    overlay.refresh();
    ASSERT_TRUE(overlay.shownDescription());
    // On a remote host the typed line belongs to the shell over there, so the local lookup must
    // not describe it.
    session.setSSH(true);
    overlay.refresh();
    EXPECT_FALSE(overlay.shownDescription()) << "a remote client runs";
    session.setSSH(false);
    ManualClock clock;
    // The fake terminal starts no shell, so the screen changes only through the feed() calls
    // below.
    ObservableTerminalView view(std::make_unique<FakePseudoTerminal>(), clock);
    view.resize(800, 480);
    overlay.setTerminalView(&view);
    ASSERT_TRUE(overlay.shownDescription());
    // Mode 1049 switches to the alternate screen, as editors and pagers do. The typed line is
    // unchanged, so the screen alone decides here, and leaving the mode brings the description
    // back.
    view.feed("\x1b[?1049h");
    overlay.refresh();
    EXPECT_FALSE(overlay.shownDescription()) << "a full-screen program runs";
    view.feed("\x1b[?1049l");
    overlay.refresh();
    EXPECT_TRUE(overlay.shownDescription());
}

} // namespace
