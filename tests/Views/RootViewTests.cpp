#include "support/StoreFixture.h"

#include "Services/CustomShortcutStore.h"
#include "Services/DictationService.h"
#include "Services/ManPageService.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/WindowBackdropView.h"
#include "Views/MainWindow.h"
#include "Views/RootView.h"
#include "Views/Sidebar/SessionSidebarView.h"
#include "Views/Terminal/ManPagePanelView.h"
#include "Views/Toolbar/DictationButtonView.h"
#include "Views/Toolbar/MainToolbar.h"
#include "Views/Toolbar/ShortcutMenuView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

class RootViewTest : public ::testing::Test {
protected:
    RootViewTest()
        : m_shortcuts(QStringLiteral("/nonexistent/custom_shortcuts.json"), &m_fixture.defaults)
        , m_dictation(&m_fixture.defaults)
        , m_manPages(&m_fixture.defaults)
    {
        RootView::Services services;
        services.store = m_fixture.store.get();
        services.shortcutStore = &m_shortcuts;
        services.dictation = &m_dictation;
        services.manPageService = &m_manPages;
        services.defaults = &m_fixture.defaults;
        m_window = std::make_unique<MainWindow>(services, false);
        m_window->show();
    }

    SessionStore& store() const { return *m_fixture.store; }
    RootView& root() const { return *m_window->rootView(); }

    StoreFixture m_fixture;
    CustomShortcutStore m_shortcuts;
    DictationService m_dictation;
    ManPageService m_manPages;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(RootViewTest, TitleAndSubtitleFollowTheSelection)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Terminal 1"));
    EXPECT_EQ(root().windowSubtitleText(), QStringLiteral("~"));
    EXPECT_FALSE(root().isShowingEmptyState());

    TerminalSession* second = store().createSession(QStringLiteral("work"), QDir::tempPath());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("work"));
    second->setName(QStringLiteral("renamed"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("renamed"));
    EXPECT_EQ(root().toolbar()->subtitle(), QDir::tempPath());
}

TEST(RootViewWithoutSelectionTest, ShowsTheEmptyStateUnderTheApplicationsTitle)
{
    RootView root({});
    EXPECT_TRUE(root.isShowingEmptyState());
    EXPECT_EQ(root.windowTitleText(), QStringLiteral("Quillora"));
    EXPECT_FALSE(root.windowSubtitleText());
    EXPECT_FALSE(root.toolbar()->shortcutMenu()->isEnabled());
}

TEST_F(RootViewTest, EmptyStateTextsAndItsNewSessionButton)
{
    QWidget* empty = root().emptyState();
    auto* title = empty->findChild<QLabel*>(QStringLiteral("detail-empty-state-title"));
    auto* description = empty->findChild<QLabel*>(QStringLiteral("detail-empty-state-description"));
    ASSERT_TRUE(title && description);
    EXPECT_EQ(title->text(), QStringLiteral("No Session Selected"));
    EXPECT_EQ(description->text(), QStringLiteral("Open a session from the sidebar, or press Ctrl+Shift+T to start a new one."));
    auto* button = empty->findChild<QAbstractButton*>(QStringLiteral("detail-empty-state-new-session-button"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(store().sessions().size(), 2);
    EXPECT_EQ(store().selectedSessionID(), store().sessions().last()->id());
}

TEST_F(RootViewTest, SelectionChangesAndFocusTokensRequestTerminalFocus)
{
    QSignalSpy requests(&root(), &RootView::terminalFocusRequested);
    store().createSession();
    EXPECT_EQ(requests.count(), 1);
    store().requestTerminalFocus();
    EXPECT_EQ(requests.count(), 2);
    const QUuid last = requests.last().first().toUuid();
    EXPECT_EQ(root().terminalFocusRequestID(), last);
    // Selecting the session already selected asks nothing.
    store().selectSession(*store().selectedSessionID());
    EXPECT_EQ(requests.count(), 2);
}

TEST_F(RootViewTest, ANewSessionHasItsTerminalWhenTheSelectionMovesToIt)
{
    // The terminal detail mounts the selected session's terminal as the selection changes.
    bool hadController = false;
    QObject::connect(&store(), &SessionStore::selectedSessionIDChanged, &root(),
                     [&] { hadController = store().controller(*store().selectedSessionID()) != nullptr; });
    store().createSession();
    EXPECT_TRUE(hadController);
}

TEST_F(RootViewTest, DictatedTextGoesToTheSessionSelectedWhenDictationStarted)
{
    ASSERT_TRUE(m_dictation.onText);
    ASSERT_TRUE(m_dictation.targetSession);
    TerminalSession* first = store().sessions().first();
    TerminalSession* second = store().createSession();
    EXPECT_EQ(m_dictation.targetSession(), std::optional<QUuid>(second->id()));
    // The session the dictation started in keeps receiving, erase keys included, after the
    // selection moved on.
    store().selectSession(first->id());
    m_dictation.onText(QStringLiteral("get"), second->id());
    m_dictation.onText(QString(2, QChar(0x7f)) + QStringLiteral("it status"), second->id());
    EXPECT_EQ(m_fixture.controllerOf(second).typed, QByteArray("get\x7f\x7fit status"));
    EXPECT_TRUE(m_fixture.controllerOf(first).typed.isEmpty());
    // A transcript never runs a command.
    m_dictation.onText(QStringLiteral("ls\n"), second->id());
    EXPECT_EQ(m_fixture.controllerOf(second).typed, QByteArray("get\x7f\x7fit status"));
}

TEST_F(RootViewTest, CloseConfirmationWordsTheJobAndClearsOnCancel)
{
    EXPECT_EQ(RootView::closeConfirmationMessage(QStringLiteral("vim")),
              QStringLiteral("\u201cvim\u201d is still running in this session. Closing it will terminate the process."));
    EXPECT_EQ(RootView::closeConfirmationMessage(std::nullopt),
              QStringLiteral("This session still has an active command. Closing it will terminate the process."));

    TerminalSession* busy = store().sessions().first();
    m_fixture.markJob(busy, QStringLiteral("top"));
    EXPECT_FALSE(store().requestCloseSession(busy->id()));
    QMessageBox* alert = root().closeConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Close Running Session?"));
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("\u201ctop\u201d")));
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(store().pendingCloseSessionID());
    EXPECT_FALSE(store().pendingCloseJobName());
    EXPECT_EQ(store().sessions().size(), 1);
}

TEST_F(RootViewTest, ConfirmingClosesThePendingSessionEvenAfterTheSelectionMoved)
{
    TerminalSession* busy = store().sessions().first();
    m_fixture.markJob(busy, QStringLiteral("make"));
    store().requestCloseSession(busy->id());
    store().createSession();
    QMessageBox* alert = root().closeConfirmation();
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Close Session"))
            button->click();
    }
    ASSERT_EQ(store().sessions().size(), 1);
    EXPECT_NE(store().sessions().first()->id(), busy->id());
    EXPECT_EQ(root().closeConfirmation(), nullptr);
}

TEST_F(RootViewTest, TheInspectorShowsOnlyASidePanelDescription)
{
    m_manPages.showFor(QStringLiteral("git status"));
    if (!m_manPages.currentManPage())
        GTEST_SKIP() << "no command descriptions among the resources";
    EXPECT_FALSE(root().manPageInspector()->isVisible());  // popover mode
    m_manPages.setDisplayMode(ManPageDisplayMode::sidePanel);
    EXPECT_TRUE(root().manPageInspector()->isVisible());
    // In the rename field Escape cancels the rename first.
    auto* name = m_window->findChild<QWidget*>(QStringLiteral("sidebar-session-name"));
    ASSERT_TRUE(name);
    QTest::mouseDClick(name, Qt::LeftButton, Qt::NoModifier, name->rect().center());
    auto* field = m_window->findChild<QLineEdit*>(QStringLiteral("sidebar-session-rename-field"));
    ASSERT_TRUE(field && field->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(m_manPages.isShowingManPage());
    // Escape hides it and goes no further.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_manPages.isShowingManPage());
    EXPECT_FALSE(root().manPageInspector()->isVisible());
}

// Switching the theme while the window is open: every widget that does not set a colour of its
// own takes the new one at once, and the texts and symbols that hold a chrome colour (the
// toolbar's path, the sidebar's footer, the metrics) take the new chrome colour.
TEST_F(RootViewTest, TheWholeWindowFollowsANewTheme)
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(20, 20, 22));
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Button, QColor(52, 52, 56));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ChromePalette::current().scheme().isDark());

    const auto setsOwnWindowColour = [this](const QWidget* widget) {
        for (; widget && widget != m_window.get(); widget = widget->parentWidget()) {
            if (widget->palette().isBrushSet(QPalette::Active, QPalette::Window))
                return true;
        }
        return false;
    };
    int inherited = 0;
    for (const QWidget* widget : m_window->findChildren<QWidget*>()) {
        if (setsOwnWindowColour(widget))
            continue;
        ++inherited;
        EXPECT_EQ(widget->palette().color(QPalette::Window), dark.color(QPalette::Window))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    EXPECT_GT(inherited, 20);

    const ChromePalette& chrome = ChromePalette::current();
    struct Held {
        const char* id;
        QPalette::ColorRole role;
        QColor colour;
    };
    const Held held[] = {
        {"window-subtitle", QPalette::WindowText, chrome.secondaryText()},
        {"toggle-settings-button", QPalette::ButtonText, chrome.primaryText()},
        {"metrics-cpu-value", QPalette::WindowText, chrome.primaryText()},
    };
    for (const Held& h : held) {
        auto* widget = m_window->findChild<QWidget*>(QString::fromLatin1(h.id));
        ASSERT_TRUE(widget) << h.id;
        EXPECT_EQ(widget->palette().color(h.role), h.colour) << h.id;
    }
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
}

// Nothing runs along the bottom of the window: no status bar, and the sidebar and the
// terminal's pane reach the window's bottom edge at any height.
TEST_F(RootViewTest, TheColumnsReachTheBottomOfTheWindow)
{
    EXPECT_TRUE(m_window->findChildren<QStatusBar*>().isEmpty());
    for (const int height : {400, 553, 720, 1001}) {
        SCOPED_TRACE(height);
        m_window->resize(1000, height);
        QCoreApplication::processEvents();
        const int bottom = m_window->rect().bottom();
        for (const char* id : {"sidebar", "detail", "terminal-pane"}) {
            auto* widget = m_window->findChild<QWidget*>(QString::fromLatin1(id));
            ASSERT_TRUE(widget) << id;
            EXPECT_EQ(widget->mapTo(m_window.get(), widget->rect().bottomLeft()).y(), bottom) << id;
        }
    }
}

TEST_F(RootViewTest, ToolbarControlsNeedASelectedSession)
{
    m_shortcuts.setShortcuts({CustomShortcut{QUuid::createUuid(), QStringLiteral("deploy"), QStringLiteral("make deploy"),
                                             ShortcutChord{QStringLiteral("k"), {ShortcutModifier::command, ShortcutModifier::option}}}});
    const QUuid deleted = QUuid::createUuid();
    m_shortcuts.setPinned({PinnedShortcut::builtin(ShortcutKind::make(ShortcutKind::Type::interrupt)),
                           PinnedShortcut::custom(m_shortcuts.shortcuts().first().id), PinnedShortcut::custom(deleted),
                           PinnedShortcut::builtin(ShortcutKind::makeCommand(QStringLiteral("ls")))});
    MainToolbar* toolbar = root().toolbar();
    const QList<QToolButton*> buttons = toolbar->pinnedButtons();
    ASSERT_EQ(buttons.size(), 3);  // at most three slots
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("Interrupt"));
    EXPECT_EQ(buttons.at(0)->toolTip(), QStringLiteral("Interrupt (Ctrl+C)"));
    EXPECT_EQ(buttons.at(1)->toolTip(), QStringLiteral("deploy (Ctrl+Alt+Shift+K)"));
    EXPECT_EQ(buttons.at(2)->text(), QStringLiteral("(Deleted)"));
    EXPECT_EQ(MainToolbar::pinnedHelp(PinnedShortcut::builtin(ShortcutKind::makeCommand("ls")), {}), QStringLiteral("ls"));

    TerminalSession* session = store().sessions().first();
    buttons.at(0)->click();
    buttons.at(1)->click();
    buttons.at(2)->click();  // deleted: nothing
    EXPECT_EQ(m_fixture.controllerOf(session).shortcuts, QList<ShortcutKind>{ShortcutKind::make(ShortcutKind::Type::interrupt)});
    EXPECT_EQ(m_fixture.controllerOf(session).typed, QByteArray("make deploy\n"));
    for (QToolButton* button : buttons)
        EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(toolbar->shortcutMenu()->isEnabled());
    ASSERT_NE(toolbar->dictationButton(), nullptr);
    EXPECT_EQ(toolbar->dictationButton()->toolTip(), QStringLiteral("Start dictation"));

    m_dictation.setEnabled(false);
    EXPECT_EQ(toolbar->dictationButton(), nullptr);
}

TEST_F(RootViewTest, ClosingTheWindowAsksTheQuitGuardFirst)
{
    QSignalSpy closed(m_window.get(), &MainWindow::closed);
    m_window->shouldClose = [] { return false; };
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(closed.count(), 0);
    m_window->shouldClose = [] { return true; };
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(closed.count(), 1);
}

TEST(WindowBackdropViewTest, OpaqueWithoutTranslucencyAndTintedWithIt)
{
    const QColor window(240, 240, 240);
    EXPECT_EQ(WindowBackdropView::fillColor(WindowMaterial::underWindow, false, window).alpha(), 255);
    EXPECT_LT(WindowBackdropView::fillColor(WindowMaterial::underWindow, true, window).alpha(), 255);
    WindowBackdropView noCompositor(false);
    EXPECT_FALSE(noCompositor.isTranslucent());
    WindowBackdropView composited(true);
    EXPECT_TRUE(composited.isTranslucent());
    composited.setBackdropEnabled(false);  // Reduce Transparency
    EXPECT_FALSE(composited.isTranslucent());
}

} // namespace

namespace {

TEST_F(RootViewTest, TheSidebarHidesAndShowsFromTheToolbar)
{
    QToolButton* button = root().toolbar()->sidebarButton();
    ASSERT_NE(button, nullptr);
    QSignalSpy changes(&root(), &RootView::sidebarVisibleChanged);
    EXPECT_TRUE(root().sidebar()->isVisible());
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Hide Sidebar (Ctrl+Shift+S)")));
    button->click();
    EXPECT_FALSE(root().isSidebarVisible());
    EXPECT_FALSE(root().sidebar()->isVisible());
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Show Sidebar")));
    root().setSidebarVisible(false); // no change, no signal
    button->click();
    EXPECT_TRUE(root().sidebar()->isVisible());
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
