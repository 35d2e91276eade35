// The suggestion panel: size and place rules, the typed/added split, the key hints, the key
// table of the key monitor and its routing through a real window, and the key handler over a
// real engine.
#include "Views/Terminal/CommandSuggestionOverlay.h"

#include "Services/QtPrinters.h"
#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Platform/UserDefaults.h"
#include "Services/AutocompleteEngine.h"
#include "Services/CommandHistoryParser.h"
#include "Views/Terminal/ObservableTerminalView.h"
#include "Views/Terminal/SuggestionKeyMonitor.h"
#include "Views/Terminal/SuggestionOverlayLayout.h"
#include "Views/Terminal/SuggestionPanelView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace Layout = SuggestionOverlayLayout;
using Key = SuggestionKeyMonitor::Key;

std::vector<NGramPrediction> predictions(int count, int characters)
{
    std::vector<NGramPrediction> result;
    for (int i = 0; i < count; ++i)
        result.push_back({QUuid::createUuid(), QString(characters, QLatin1Char('a' + i)), 0.5, Confidence::Medium, {}, {}});
    return result;
}

std::vector<SemanticCommand> semantic(int count, int characters)
{
    std::vector<SemanticCommand> result;
    for (int i = 0; i < count; ++i)
        result.push_back({QUuid::createUuid(), CommandDescription{QString(characters, 'x'), QString()}, 1, SemanticCommand::SemanticMatchType::prefix});
    return result;
}

TEST(SuggestionOverlayLayoutTest, estimatesFromCharacterCounts)
{
    EXPECT_EQ(Layout::estimatedPanelSize(predictions(3, 10), {}, 1000), QSizeF(220, 112));
    EXPECT_EQ(Layout::estimatedPanelSize(predictions(1, 100), {}, 1000).width(), 560);
    EXPECT_EQ(Layout::estimatedPanelSize(predictions(1, 30), {}, 1000).width(), 96 + 7.6 * 30);
    // Both lists: the taller list decides the height; the widths add up with the gap, within
    // the area less 16.
    const QSizeF both = Layout::estimatedPanelSize(predictions(2, 10), semantic(5, 40), 2000);
    EXPECT_EQ(both.height(), 5 * 26 + 34);
    EXPECT_DOUBLE_EQ(both.width(), 220 + 12 + (96 + 7.6 * 40));
    EXPECT_EQ(Layout::estimatedPanelSize(predictions(2, 10), semantic(5, 40), 400).width(), 384);
    EXPECT_EQ(Layout::estimatedPanelSize(predictions(2, 10), {}, 10).width(), 0);
}

TEST(SuggestionOverlayLayoutTest, placesThePanelUnderTheTypedLineOrAboveIt)
{
    const QSizeF panel(220, 112);
    struct Case {
        const char* name;
        std::optional<TerminalCaretGeometry> geometry;
        QSizeF area;
        int bufferLength;
        TerminalCaretGeometry::Placement expected;
    };
    // 80 x 40 cells of 10 x 20 points.
    const auto grid = [](int row, int column) { return TerminalCaretGeometry::make(80, 40, row, column, QRectF(0, 0, 800, 800)); };
    const Case cases[] = {
        {"row 0 with room", grid(0, 12), {800, 800}, 6, {24, 60, false}},
        {"last row opens above", grid(39, 12), {800, 800}, 6, {780 - 112 - 4, 60, true}},
        {"fits exactly stays below", grid(27, 0), {800, 20 * 28 + 4 + 112}, 0, {564, 8, false}},
        {"above but no room either", grid(2, 0), {800, 120}, 0, {0, 8, true}},
        {"near the right edge", grid(5, 75), {800, 800}, 0, {124, 800 - 220 - 8, false}},
        {"very narrow area", grid(5, 75), {100, 800}, 0, {124, 8, false}},
        {"no geometry", std::nullopt, {800, 800}, 3, {24, 8, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout::panelPlacement(c.geometry, c.area, panel, c.bufferLength), c.expected) << c.name;
}

TEST(SuggestionOverlayLayoutTest, splitsTheTypedPartInTheSuggestionsOwnCase)
{
    struct Case {
        QString buffer, suggestion, typed, completion;
    };
    const Case cases[] = {
        {"git ch", "git checkout main", "git ch", "eckout main"},
        {"GIT CH", "git checkout", "git ch", "eckout"},
        {"ls -la", "ls", "", "ls"},
        {"", "git status", "", "git status"},
        {"make", "cmake", "", "cmake"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout::split(c.buffer, c.suggestion), std::make_pair(c.typed, c.completion)) << qPrintable(c.buffer);
    EXPECT_EQ(Layout::footerTexts(true), (QStringList{"↑↓ select", "⇥ accept", "esc dismiss"}));
    EXPECT_EQ(Layout::footerTexts(false).value(1), QStringLiteral("→ accept"));
    EXPECT_EQ(Layout::badgeToolTip(true), QStringLiteral("Tab or → accepts"));
    EXPECT_EQ(Layout::badgeToolTip(false), QStringLiteral("→ accepts"));
}

TEST(SuggestionKeyMonitorTest, keyTable)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool acceptsWithTab;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, true, Key::up},
        {Qt::Key_Down, Qt::KeypadModifier, true, Key::down},
        {Qt::Key_Right, Qt::ShiftModifier, true, Key::accept},
        {Qt::Key_Tab, Qt::NoModifier, true, Key::accept},
        {Qt::Key_Tab, Qt::NoModifier, false, std::nullopt},
        {Qt::Key_Backtab, Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Tab, Qt::ShiftModifier, true, std::nullopt},
        {Qt::Key_Escape, Qt::NoModifier, true, Key::dismiss},
        {Qt::Key_N, Qt::ControlModifier, true, std::nullopt},
        {Qt::Key_Up, Qt::AltModifier, true, std::nullopt},
        {Qt::Key_Right, Qt::MetaModifier, true, std::nullopt},
        {Qt::Key_Down, Qt::ControlModifier, true, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggestionKeyMonitor::keyFor(c.key, c.modifiers, c.acceptsWithTab), c.expected) << c.key;
}

// A widget that records the keys that reach it.
class KeySink final : public QWidget {
public:
    using QWidget::QWidget;
    QList<int> keys;
    int shortcutOverrides = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && event->isAccepted())
            ++shortcutOverrides;
        return QWidget::event(event);
    }
};

TEST(SuggestionKeyMonitorTest, takesKeysOnlyFromTheFocusedTerminalWhileInstalled)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* terminal = new KeySink(&window);
    terminal->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit(&window);
    layout->addWidget(terminal);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    terminal->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), terminal);

    SuggestionKeyMonitor monitor;
    QList<Key> handled;
    bool answer = true;
    monitor.setHandler([&](Key key) {
        handled.append(key);
        return answer;
    });
    monitor.setTerminalView(terminal);
    const auto press = [](QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        override.ignore();
        QApplication::sendEvent(target, &override);
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
        return override.isAccepted();
    };

    press(terminal, Qt::Key_Down);
    EXPECT_TRUE(handled.isEmpty()) << "not installed";
    EXPECT_EQ(terminal->keys, QList<int>{Qt::Key_Down});

    monitor.setActive(true);
    monitor.setActive(true);
    EXPECT_TRUE(monitor.isInstalled());
    terminal->keys.clear();
    EXPECT_TRUE(press(terminal, Qt::Key_Escape)) << "no shortcut may take Escape first";
    press(terminal, Qt::Key_Down);
    EXPECT_EQ(handled, (QList<Key>{Key::dismiss, Key::down}));
    EXPECT_TRUE(terminal->keys.isEmpty()) << "used keys are swallowed";

    answer = false;
    press(terminal, Qt::Key_Up);
    EXPECT_EQ(terminal->keys, QList<int>{Qt::Key_Up}) << "an unused key reaches the terminal";
    press(terminal, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(handled.size(), 4);
    EXPECT_EQ(handled.last(), Key::shell) << "Ctrl-N is reported as the shell taking the line";
    EXPECT_EQ(terminal->keys.last(), Qt::Key_N) << "and still reaches the terminal";

    answer = true;
    handled.clear();
    field->setFocus();
    press(field, Qt::Key_Down);
    EXPECT_TRUE(handled.isEmpty()) << "the find field keeps its keys";

    terminal->setFocus();
    monitor.setActive(false);
    press(terminal, Qt::Key_Down);
    EXPECT_TRUE(handled.isEmpty());
}

// Keys that make the shell take over the line (its completion, questions and menus, history
// search, a program run from the line editor) are reported, and go on to the shell.
TEST(SuggestionKeyMonitorTest, keysThatHandTheLineToTheShellAreReportedAndGoOn)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handsOver;
    };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, true},      {Qt::Key_Backtab, Qt::ShiftModifier, true},
        {Qt::Key_R, Qt::ControlModifier, true},   {Qt::Key_D, Qt::ControlModifier, true},
        {Qt::Key_Period, Qt::AltModifier, true},  {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::NoModifier, true},     {Qt::Key_Home, Qt::NoModifier, true},
        {Qt::Key_F1, Qt::NoModifier, true},       {Qt::Key_A, Qt::NoModifier, false},
        {Qt::Key_A, Qt::ShiftModifier, false},    {Qt::Key_Space, Qt::NoModifier, false},
        {Qt::Key_Backspace, Qt::NoModifier, false}, {Qt::Key_Shift, Qt::ShiftModifier, false},
        {Qt::Key_Control, Qt::ControlModifier, false}, {Qt::Key_Alt, Qt::AltModifier, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggestionKeyMonitor::handsLineToShell(c.key, c.modifiers), c.handsOver) << c.key << " " << c.modifiers;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* terminal = new KeySink(&window);
    terminal->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(terminal);
    window.show();
    QApplication::setActiveWindow(&window);
    terminal->setFocus();
    SuggestionKeyMonitor monitor;
    QList<Key> handled;
    monitor.setHandler([&](Key key) {
        handled.append(key);
        return key != Key::shell;
    });
    monitor.setTerminalView(terminal);
    monitor.setAcceptsWithTab(false);
    monitor.setActive(true);
    for (const int key : {Qt::Key_Tab, Qt::Key_A}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        override.ignore();
        QApplication::sendEvent(terminal, &override);
        EXPECT_FALSE(override.isAccepted()) << "shortcuts on the key still work";
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(terminal, &press);
    }
    EXPECT_EQ(handled, QList<Key>{Key::shell}) << "Tab, which the panel does not take, goes to the shell's completion";
    EXPECT_EQ(terminal->keys, (QList<int>{Qt::Key_Tab, Qt::Key_A}));
}

class CommandSuggestionOverlayTest : public ::testing::Test {
protected:
    CommandSuggestionOverlayTest()
        : defaults(std::make_unique<MemoryDefaultsStore>())
        , engine(defaults, clock, folder.filePath(QStringLiteral("model.json")))
        , overlay(engine)
    {
        std::vector<CommandEntry> entries;
        for (const char* command : {"git checkout main", "git cherry-pick abc", "git check-ignore x", "git status"}) {
            const QString text = QString::fromLatin1(command);
            entries.push_back({CommandHistoryParser::tokenize(text), text, {}, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)});
        }
        TrainedModel model = NGramModel::trainedModel(entries);
        // Equal weights, so that three rows show.
        model.trigramProbabilities[QStringLiteral("git")] = {{"checkout", 0.3}, {"cherry-pick", 0.3}, {"check-ignore", 0.3}};
        engine.model().loadModel(model);
        engine.setSearch([](const QString&, int) {
            return QList<SearchResult>{{QUuid::createUuid(), CommandDescription{"ls", "List the files"}, 2, SearchResult::SearchMatchType::exactName},
                                       {QUuid::createUuid(), CommandDescription{"tree", "Show a tree"}, 1, SearchResult::SearchMatchType::prefixName}};
        });
        overlay.resize(800, 600);
    }

    void type(const QString& line)
    {
        overlay.setContext(nullptr, line);
        overlay.requestSuggestions(line, line.size());
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    AutocompleteEngine engine;
    CommandSuggestionOverlay overlay;
};

TEST_F(CommandSuggestionOverlayTest, routesKeysThroughTheRows)
{
    QSignalSpy accepted(&overlay, &TerminalSuggestionOverlay::accepted);
    QSignalSpy dismissed(&overlay, &TerminalSuggestionOverlay::dismissed);
    type(QStringLiteral("git ch"));
    ASSERT_TRUE(overlay.isOverlayActive());
    ASSERT_EQ(engine.suggestions().size(), 3u);
    EXPECT_TRUE(overlay.keyMonitor()->isInstalled());
    EXPECT_TRUE(overlay.isShowingPredictionRows());
    EXPECT_EQ(overlay.placement(), (TerminalCaretGeometry::Placement{24, 8, false})) << "no terminal view";

    EXPECT_TRUE(overlay.handleKey(Key::down));
    EXPECT_TRUE(overlay.handleKey(Key::down));
    EXPECT_TRUE(overlay.handleKey(Key::down));
    EXPECT_EQ(overlay.selectedNGramIndex(), 2) << "Down on the last row stays";
    EXPECT_TRUE(overlay.handleKey(Key::up));
    EXPECT_EQ(overlay.selectedNGramIndex(), 1);
    const QString second = engine.suggestions()[1].suggestion;
    EXPECT_TRUE(overlay.handleKey(Key::accept));
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted[0][0].value<std::optional<QString>>(), std::optional<QString>(second));
    EXPECT_EQ(overlay.selectedNGramIndex(), 0);
    EXPECT_FALSE(overlay.isOverlayActive());
    EXPECT_FALSE(overlay.keyMonitor()->isInstalled());
    EXPECT_FALSE(overlay.handleKey(Key::down)) << "a key after the panel hid goes to the terminal";

    type(QStringLiteral("git che"));
    ASSERT_TRUE(overlay.isOverlayActive());
    EXPECT_FALSE(overlay.handleKey(Key::up)) << "Up on the first row reaches the shell";
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(overlay.isOverlayActive());

    type(QStringLiteral("git chec"));
    EXPECT_FALSE(overlay.isOverlayActive()) << "the dismissed word stays hidden";
    type(QStringLiteral("git "));
    ASSERT_TRUE(overlay.isOverlayActive());
    EXPECT_TRUE(overlay.handleKey(Key::dismiss));
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(CommandSuggestionOverlayTest, theSearchPanelTakesTheKeysBesideThePredictions)
{
    type(QStringLiteral("#files"));
    ASSERT_TRUE(overlay.isOverlayActive());
    EXPECT_TRUE(overlay.semanticPanel()->isActive());
    EXPECT_EQ(overlay.semanticPanel()->text(), QStringLiteral("ls — List the files\ntree — Show a tree"));
    EXPECT_TRUE(overlay.handleKey(Key::down));
    EXPECT_EQ(overlay.selectedSemanticIndex(), 1);
    QSignalSpy accepted(&overlay, &TerminalSuggestionOverlay::accepted);
    EXPECT_TRUE(overlay.handleKey(Key::accept));
    EXPECT_EQ(accepted[0][0].value<std::optional<QString>>(), std::optional<QString>(QStringLiteral("tree")));
    EXPECT_EQ(overlay.selectedSemanticIndex(), 0);
}

// With Tab left to the shell, its completion takes over the line: the panel goes at once and
// stays away while the same word is completed, and it does not come back over what the shell
// shows under the line (a completion question or list) or away from the caret.
TEST_F(CommandSuggestionOverlayTest, thePanelHidesWhileTheShellTakesOverTheLine)
{
    engine.setAcceptsWithTab(false);
    type(QStringLiteral("git ch"));
    ASSERT_TRUE(overlay.isOverlayActive());
    QSignalSpy accepted(&overlay, &TerminalSuggestionOverlay::accepted);
    EXPECT_FALSE(overlay.handleKey(Key::shell)) << "the key goes on to the shell";
    EXPECT_FALSE(overlay.isOverlayActive());
    EXPECT_FALSE(overlay.keyMonitor()->isInstalled()) << "Right and the arrows now go to the shell, too";
    EXPECT_TRUE(accepted.isEmpty());
    type(QStringLiteral("git che"));  // the completion inserted what the candidates share
    EXPECT_FALSE(overlay.isOverlayActive());
    type(QStringLiteral("git checkout "));
    EXPECT_TRUE(overlay.isOverlayActive());

    ManualClock viewClock;
    ObservableTerminalView view(std::make_unique<FakePseudoTerminal>(), viewClock);
    view.resize(800, 480);
    struct Case {
        const char* name;
        QByteArray screen;  // after a clear screen, the caret at the top left
        bool shows;
    };
    const Case cases[] = {
        {"the line as typed", "% git ch", true},
        {"a completion question under it", "% git ch\r\nzsh: do you wish to see all 120 possibilities (40 lines)? ", false},
        {"a completion list under it", "% git ch\r\ncheckout  cherry-pick\x1b[A\x1b[9G", false},
        {"a history search under it", "% git ch\r\nbck-i-search: ch_\x1b[A\x1b[9G", false},
        {"the caret inside the line", "% git ch\x1b[7G", false},
        {"a full-screen program", "% git ch\x1b[?1049h", false},
    };
    for (const Case& c : cases) {
        view.feed("\x1b[?1049l\x1b[2J\x1b[H" + c.screen);
        overlay.setContext(&view, QStringLiteral("git ch"));
        overlay.requestSuggestions(QStringLiteral("git ch"), 6);
        EXPECT_EQ(overlay.isOverlayActive(), c.shows) << c.name;
        EXPECT_EQ(overlay.keyMonitor()->isInstalled(), c.shows) << c.name;
    }
}

TEST_F(CommandSuggestionOverlayTest, aDestructiveCommandCarriesAWarningMark)
{
    CommandDescription clean{QStringLiteral("git clean -fd"), QStringLiteral("Delete untracked files")};
    clean.destructive = QStringLiteral("delete");
    engine.setSearch([&](const QString&, int) {
        return QList<SearchResult>{{QUuid::createUuid(), CommandDescription{"git status", "Show the state"}, 2, SearchResult::SearchMatchType::recipe},
                                   {QUuid::createUuid(), clean, 1, SearchResult::SearchMatchType::recipe}};
    });
    type(QStringLiteral("# remove untracked files"));
    ASSERT_TRUE(overlay.isOverlayActive());
    ASSERT_EQ(overlay.semanticPanel()->rows().size(), 2u);
    EXPECT_FALSE(overlay.semanticPanel()->rows()[0].isDestructive);
    EXPECT_TRUE(overlay.semanticPanel()->rows()[1].isDestructive);
    EXPECT_EQ(overlay.semanticPanel()->text(),
              QStringLiteral("git status — Show the state\n\u26A0 git clean -fd — Delete untracked files"));
    // The mark takes room of its own: the panel is wider than the same rows without it.
    const int marked = overlay.semanticPanel()->sizeHint().width();
    std::vector<SuggestionPanelView::Row> rows = overlay.semanticPanel()->rows();
    rows[1].isDestructive = false;
    SuggestionPanelView plain;
    plain.setRows(rows);
    EXPECT_GT(marked, plain.sizeHint().width());
}

TEST_F(CommandSuggestionOverlayTest, clickingARowAcceptsItAndHoverSelectsOnlyInTheActivePanel)
{
    QWidget pane;
    pane.resize(800, 600);
    auto* shown = new CommandSuggestionOverlay(engine, &pane);
    shown->resize(800, 600);
    pane.show();
    shown->setContext(nullptr, QStringLiteral("git ch"));
    shown->requestSuggestions(QStringLiteral("git ch"), 6);
    SuggestionPanelView* panel = shown->predictionPanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_EQ(panel->rows()[0].first, QStringLiteral("git ch")) << "the typed part";

    const QPointF over = panel->rowRect(2).center();
    QMouseEvent move(QEvent::MouseMove, over, panel->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    EXPECT_EQ(shown->selectedNGramIndex(), 2) << "hovering a row of the active panel selects it";
    QSignalSpy accepted(shown, &TerminalSuggestionOverlay::accepted);
    const QString second = engine.suggestions()[1].suggestion;
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rowRect(1).center().toPoint());
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted[0][0].value<std::optional<QString>>(), std::optional<QString>(second));
    EXPECT_FALSE(shown->isOverlayActive());
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the terminal has the mouse back at once";
}

TEST_F(CommandSuggestionOverlayTest, anEmptiedLineHidesTheRowsAtOnce)
{
    type(QStringLiteral("git ch"));
    ASSERT_TRUE(overlay.isOverlayActive());
    overlay.setContext(nullptr, QString());  // the line ran (or was erased)
    EXPECT_FALSE(overlay.isOverlayActive());
    EXPECT_FALSE(overlay.keyMonitor()->isInstalled());
    type(QStringLiteral("git ch"));
    EXPECT_TRUE(overlay.isOverlayActive()) << "not a dismissal";
}

// The rows belong to the session they were asked for: switching sessions takes them away at
// once, even when the other session's line reads the same, so they take none of its keys.
TEST_F(CommandSuggestionOverlayTest, rowsOfAnotherSessionGoWhenTheSessionChanges)
{
    ObservableTerminalView first(std::make_unique<FakePseudoTerminal>(), clock);
    ObservableTerminalView second(std::make_unique<FakePseudoTerminal>(), clock);
    QSignalSpy accepted(&overlay, &TerminalSuggestionOverlay::accepted);
    QSignalSpy dismissed(&overlay, &TerminalSuggestionOverlay::dismissed);
    overlay.setContext(&first, QStringLiteral("git ch"));
    overlay.requestSuggestions(QStringLiteral("git ch"), 6);
    ASSERT_TRUE(overlay.isOverlayActive());
    EXPECT_TRUE(overlay.handleKey(Key::down));

    overlay.setContext(&second, QStringLiteral("git ch"));
    EXPECT_FALSE(overlay.isOverlayActive());
    EXPECT_FALSE(overlay.keyMonitor()->isInstalled());
    EXPECT_EQ(overlay.selectedNGramIndex(), 0);
    EXPECT_FALSE(overlay.handleKey(Key::accept)) << "the key goes to the other session's shell";
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(dismissed.count(), 0) << "not a dismissal";

    // Within one session the rows follow the line as it is typed.
    overlay.requestSuggestions(QStringLiteral("git ch"), 6);
    ASSERT_TRUE(overlay.isOverlayActive());
    overlay.setContext(&second, QStringLiteral("git che"));
    EXPECT_TRUE(overlay.isOverlayActive());
}

TEST_F(CommandSuggestionOverlayTest, findBarClearsWithoutDismissing)
{
    QSignalSpy dismissed(&overlay, &TerminalSuggestionOverlay::dismissed);
    type(QStringLiteral("git ch"));
    overlay.handleKey(Key::down);
    overlay.clearSuggestions();
    EXPECT_FALSE(overlay.isOverlayActive());
    EXPECT_EQ(overlay.selectedNGramIndex(), 0);
    EXPECT_EQ(dismissed.count(), 0);
    type(QStringLiteral("git che"));
    EXPECT_TRUE(overlay.isOverlayActive()) << "clearing is not a dismissal";
}

} // namespace
