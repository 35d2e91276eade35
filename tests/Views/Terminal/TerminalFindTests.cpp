// Find in scrollback: counting, the debounced search, "n of m" stepping, and the find bar's keys.
#include "PaneTestStore.h"

#include "Platform/TerminalView/TerminalView.h"
#include "Services/QtPrinters.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeSymbolButton.h"
#include "Views/Terminal/TerminalFindBarView.h"
#include "Views/Terminal/TerminalFindController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

TEST(TerminalFindCounting, countsLiteralNonOverlappingMatchesWithinLines)
{
    const struct {
        const char* text;
        const char* query;
        bool caseSensitive;
        int count;
    } cases[] = {
        {"aaaa", "aa", false, 2},
        {"aaa", "aa", false, 1},
        {"foo bar\nbar foo foo", "foo", false, 3},
        {"fo\no", "foo", false, 0},  // only across a line break
        {"Foo foo FOO fOo", "Foo", false, 4},
        {"Foo foo FOO fOo", "Foo", true, 1},
        {"a.b a*b", ".", false, 1},  // literal, not a pattern
        {"a.b a*b", "a*b", false, 1},
        {"\n\nx\n", "x", false, 1},
        {"anything", "", false, 0},
        {"", "x", false, 0},
        {"Straße STRASSE", "straße", false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalFindController::countMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.query), c.caseSensitive), c.count)
            << '"' << c.text << "\" / \"" << c.query << '"' << (c.caseSensitive ? " matching case" : "");
}

// A find controller over a terminal view with scrollback, and its bar, in a window.
class TerminalFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("Monospace"));
        font.setPixelSize(12);
        view.setTerminalFont(font);
        const QSizeF cell = view.cellSize();
        view.resize(static_cast<int>(std::ceil(cell.width() * 40)) + 1, static_cast<int>(cell.height() * 5) + 1);
        view.show();
        // Three matches of "needle", two of them in the scrollback.
        view.feed("needle one\r\nhay\r\nhay\r\nNEEDLE two\r\nhay\r\nhay\r\nhay\r\nhay\r\nlast needle\r\n$ ");
        ASSERT_GT(view.emulator().activeBuffer().historySize(), 0);
        controller.attach(&view, store.store.get());
    }

    // Types into the query and lets the debounce run.
    void search(const QString& query)
    {
        controller.setQuery(query);
        store.clock.advance(TerminalFindController::searchDelay);
    }

    PaneTestStore store{PaneTestStore::Controllers::fakes};
    TerminalView view{store.clock};
    TerminalFindController controller{store.clock};
};

TEST_F(TerminalFindTest, searchesOnceAfterTheLastEditAndStepsCyclically)
{
    controller.open();
    controller.setQuery(QStringLiteral("n"));
    store.clock.advance(100ms);
    controller.setQuery(QStringLiteral("ne"));
    store.clock.advance(100ms);
    controller.setQuery(QStringLiteral("needle"));
    store.clock.advance(149ms);
    EXPECT_EQ(controller.matchCount(), 0) << "nothing before 0.15 s after the last keystroke";
    EXPECT_EQ(controller.statusText(), "No results");
    store.clock.advance(1ms);
    EXPECT_EQ(controller.matchCount(), 3);
    EXPECT_EQ(controller.statusText(), "1 of 3");
    EXPECT_TRUE(view.hasSelection()) << "the engine selected its first match";

    QStringList forward;
    for (int i = 0; i < 4; ++i) {
        controller.findNext();
        forward << controller.statusText();
    }
    EXPECT_EQ(forward, (QStringList{"2 of 3", "3 of 3", "1 of 3", "2 of 3"}));

    controller.findPrevious();
    controller.findPrevious();
    EXPECT_EQ(controller.statusText(), "3 of 3") << "before the first comes the last";
}

TEST_F(TerminalFindTest, backwardsFromAFreshSearchStartsAtTheLastMatch)
{
    search(QStringLiteral("needle"));
    EXPECT_EQ(controller.statusText(), "1 of 3");
    controller.findPrevious();
    EXPECT_EQ(controller.statusText(), "3 of 3");
}

TEST_F(TerminalFindTest, theCaseToggleSearchesAgainAfterTheDelay)
{
    search(QStringLiteral("needle"));
    ASSERT_EQ(controller.matchCount(), 3);
    controller.setCaseSensitive(true);
    EXPECT_TRUE(controller.hasPendingSearch());
    store.clock.advance(TerminalFindController::searchDelay);
    EXPECT_EQ(controller.matchCount(), 2);
    EXPECT_EQ(controller.statusText(), "1 of 2");
}

TEST_F(TerminalFindTest, aQueryThatIsNotFoundAndAnEmptyQuery)
{
    search(QStringLiteral("absent"));
    EXPECT_EQ(controller.matchCount(), 0);
    EXPECT_EQ(controller.statusText(), "No results");
    search(QString());
    EXPECT_EQ(controller.statusText(), "");
    EXPECT_FALSE(view.hasSelection());
}

TEST_F(TerminalFindTest, closingKeepsTheQueryAndFocusReturnsReopeningSearchesAgain)
{
    controller.open();
    search(QStringLiteral("needle"));
    controller.findNext();
    ASSERT_EQ(controller.statusText(), "2 of 3");
    const QUuid token = store.store->terminalFocusToken();

    controller.close();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(controller.query(), "needle");
    EXPECT_EQ(controller.matchCount(), 0);
    EXPECT_EQ(controller.currentMatch(), 0);
    EXPECT_FALSE(view.hasSelection()) << "the highlight goes with the bar";
    EXPECT_NE(store.store->terminalFocusToken(), token) << "the terminal is asked to take the focus back";

    controller.open();
    EXPECT_TRUE(controller.hasPendingSearch());
    store.clock.advance(TerminalFindController::searchDelay);
    EXPECT_EQ(controller.statusText(), "1 of 3") << "the previous query runs again from the start";
}

TEST_F(TerminalFindTest, aSupersededSearchDoesNothingAndAnotherViewForgetsTheSearch)
{
    search(QStringLiteral("needle"));
    controller.findNext();
    TerminalView other(store.clock);
    other.resize(200, 100);
    other.show();
    other.feed("needle");
    controller.attach(&other, store.store.get());
    EXPECT_FALSE(view.hasSelection()) << "the old view's highlight is cleared";
    EXPECT_EQ(controller.matchCount(), 0);
    controller.findNext();
    EXPECT_EQ(controller.statusText(), "1 of 1") << "a new view starts a new search";

    controller.attach(nullptr, store.store.get());
    controller.findNext();
    EXPECT_EQ(controller.statusText(), "No results") << "without a view nothing is searched";
}

// The bar, with another text field beside it as a rename field of the sidebar would be.
class TerminalFindBarTest : public TerminalFindTest {
protected:
    void SetUp() override
    {
        TerminalFindTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        bar = new TerminalFindBarView(&controller, [this] { controller.close(); }, &window);
        other = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(other);
        controller.open();
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    }

    QWidget window;
    TerminalFindBarView* bar = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(TerminalFindBarTest, typingSearchesAndTheButtonsStep)
{
    bar->focusField();
    QTest::keyClicks(bar->field(), QStringLiteral("needle"));
    EXPECT_EQ(controller.query(), "needle");
    EXPECT_EQ(bar->statusLabel()->text(), "No results") << "until the search has run";
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    store.clock.advance(TerminalFindController::searchDelay);
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 3");
    EXPECT_FALSE(bar->statusLabel()->isHidden());
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    EXPECT_TRUE(bar->previousButton()->isEnabled());

    bar->nextButton()->click();
    EXPECT_EQ(bar->statusLabel()->text(), "2 of 3");
    bar->previousButton()->click();
    bar->previousButton()->click();
    EXPECT_EQ(bar->statusLabel()->text(), "3 of 3");

    bar->caseToggle()->click();
    EXPECT_TRUE(controller.isCaseSensitive());
    store.clock.advance(TerminalFindController::searchDelay);
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 2");

    bar->closeButton()->click();
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(TerminalFindBarTest, returnAndEscapeBelongToTheBarOnlyWhileItsFieldHasTheFocus)
{
    search(QStringLiteral("needle"));
    ASSERT_EQ(controller.statusText(), "1 of 3");

    // Keys in another field of the window pass untouched.
    other->setFocus();
    press(other, Qt::Key_Return);
    press(other, Qt::Key_Escape);
    EXPECT_EQ(controller.statusText(), "1 of 3");
    EXPECT_TRUE(controller.isVisible());

    bar->focusField();
    ASSERT_TRUE(bar->field()->hasFocus());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* status;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "2 of 3"},
        {Qt::Key_Enter, Qt::KeypadModifier, "3 of 3"},
        {Qt::Key_Return, Qt::ShiftModifier, "2 of 3"},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, "3 of 3"},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, "2 of 3"},
        {Qt::Key_F3, Qt::NoModifier, "3 of 3"},
        {Qt::Key_F3, Qt::ShiftModifier, "2 of 3"},
        {Qt::Key_G, Qt::ControlModifier, "2 of 3"},  // not a find key
    };
    for (const auto& step : steps) {
        press(bar->field(), step.key, step.modifiers);
        EXPECT_EQ(controller.statusText(), step.status) << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }

    const QUuid token = store.store->terminalFocusToken();
    press(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_NE(store.store->terminalFocusToken(), token);
    EXPECT_EQ(controller.query(), "needle");
}

} // namespace
