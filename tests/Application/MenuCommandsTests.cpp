#include "support/StoreFixture.h"

#include "MenuCommands.h"
#include "Platform/KeyChords.h"
#include "Services/AppUpdater.h"
#include "Services/CustomShortcutStore.h"
#include "Services/DictationService.h"
#include "Services/ManPageService.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

class MenuCommandsTest : public ::testing::Test {
protected:
    MenuCommandsTest()
        : m_shortcuts(QStringLiteral("/nonexistent/custom_shortcuts.json"), &m_fixture.defaults)
        , m_dictation(&m_fixture.defaults)
        , m_manPages(&m_fixture.defaults)
    {
        MenuCommands::Environment environment;
        environment.store = m_fixture.store.get();
        environment.appUpdater = &m_updater;
        environment.shortcutStore = &m_shortcuts;
        environment.manPageService = &m_manPages;
        environment.dictation = &m_dictation;
        environment.defaults = &m_fixture.defaults;
        environment.findInTerminal = [this] { ++m_finds; };
        environment.increaseTerminalFontSize = [this] { ++m_textSizeSteps; };
        environment.resetTerminalFontSize = [this] { ++m_textSizeResets; };
        environment.toggleSidebar = [this] { m_sidebarVisible = !m_sidebarVisible; };
        environment.isSidebarVisible = [this] { return m_sidebarVisible; };
        environment.toggleFullScreen = [this] { m_fullScreen = !m_fullScreen; };
        environment.isFullScreen = [this] { return m_fullScreen; };
        m_menus = new MenuCommands(environment, m_window.menuBar(), &m_window);
    }

    QAction* item(const char* name) const
    {
        QAction* found = m_menus->action(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* menu : m_window.menuBar()->actions()) {
            if (menu->isVisible())
                titles.append(menu->text().remove(QLatin1Char('&')));
        }
        return titles;
    }

    SessionStore& store() const { return *m_fixture.store; }

    StoreFixture m_fixture;
    AppUpdater m_updater;
    CustomShortcutStore m_shortcuts;
    DictationService m_dictation;
    ManPageService m_manPages;
    QMainWindow m_window;
    MenuCommands* m_menus;
    int m_finds = 0;
    int m_textSizeSteps = 0;
    int m_textSizeResets = 0;
    bool m_sidebarVisible = true;
    bool m_fullScreen = false;
};

TEST_F(MenuCommandsTest, MenusTitlesAndChords)
{
    EXPECT_EQ(menuTitles(), (QStringList{"File", "Edit", "Terminal", "Session", "Window", "Help"}));
    const struct {
        const char* name;
        const char* title;
        const char* chord;
    } items[] = {
        {"menu-new-session", "New Session", "Ctrl+Shift+T"},
        {"menu-new-session-hidden", "", "Ctrl+Shift+N"},
        {"menu-connect-to-host", "Connect to Host\u2026", "Ctrl+Alt+Shift+K"},
        {"menu-close-session", "Close Session", "Ctrl+Shift+W"},
        {"menu-close-window", "Close Window", "Ctrl+Alt+Shift+W"},
        {"menu-find", "Find\u2026", "Ctrl+Shift+F"},
        {"menu-increase-text-size", "Increase Text Size", "Ctrl+Shift+="},
        {"menu-reset-text-size", "Reset Text Size", "Ctrl+0"},
        {"menu-decrease-sidebar-text-size", "Decrease Sidebar Text Size", "Ctrl+Alt+Shift+-"},
        {"menu-toggle-man-page", "Show Man Page", "Ctrl+Alt+Shift+M"},
        {"menu-dictation", "Start Dictation", "Ctrl+Alt+D"},
        {"menu-restart-shell", "Restart Shell", ""},
        {"menu-reconnect", "Reconnect", "Ctrl+Alt+Shift+R"},
        {"menu-select-next-session", "Select Next Session", "Ctrl+Alt+Shift+]"},
        {"menu-session-1", "Session 1", "Alt+1"},
        {"menu-session-9", "Session 9", "Alt+9"},
        {"menu-show-main-window", "Quillora", "Ctrl+Shift+0"},
        {"menu-paste", "Paste", "Ctrl+Shift+V"},
        {"menu-paste-selection", "Paste Selection", "Ctrl+Shift+Ins"},
        {"menu-toggle-sidebar", "Hide Sidebar", "Ctrl+Shift+S"},
        {"menu-toggle-full-screen", "Enter Full Screen", "F11"},
        {"menu-check-for-updates", "Check for Updates\u2026", ""},
    };
    for (const auto& expected : items) {
        SCOPED_TRACE(expected.name);
        QAction* action = item(expected.name);
        ASSERT_NE(action, nullptr);
        if (*expected.title) {
            EXPECT_EQ(action->text(), QString::fromUtf8(expected.title));
        }
        const QString chord = action->shortcuts().isEmpty() ? QString() : KeyChords::text(action->shortcuts().first()[0]);
        EXPECT_EQ(chord, QString::fromUtf8(expected.chord));
        // Help texts spell a chord exactly as the menu shows it.
        EXPECT_EQ(chord, action->shortcut().toString(QKeySequence::NativeText));
    }
}

TEST_F(MenuCommandsTest, RestartShellIsEnabledOnlyForAnExitedSelectedSession)
{
    // A running session.
    EXPECT_FALSE(item("menu-restart-shell")->isEnabled());
    TerminalSession* session = store().sessions().first();
    m_fixture.controllerOf(session).exitShell(1 << 8);
    ASSERT_TRUE(session->exitStatus());
    EXPECT_TRUE(item("menu-restart-shell")->isEnabled());
    item("menu-restart-shell")->trigger();
    EXPECT_FALSE(session->exitStatus());
    EXPECT_FALSE(item("menu-restart-shell")->isEnabled());
    // Selecting a running session disables it again; the exited one enables it.
    m_fixture.controllerOf(session).exitShell(1 << 8);
    store().createSession();
    EXPECT_FALSE(item("menu-restart-shell")->isEnabled());
    store().selectSession(session->id());
    EXPECT_TRUE(item("menu-restart-shell")->isEnabled());
}

TEST_F(MenuCommandsTest, StateDependentTitlesAndEnabledStates)
{
    m_dictation.setRecording(true);
    EXPECT_EQ(item("menu-dictation")->text(), QStringLiteral("Stop Dictation"));
    m_dictation.setEnabled(false);  // also stops
    EXPECT_FALSE(item("menu-dictation")->isEnabled());
    EXPECT_EQ(item("menu-dictation")->text(), QStringLiteral("Start Dictation"));
    EXPECT_EQ(item("menu-dictation")->shortcut(), KeyChords::shortcuts(KeyChords::Command::Dictation).first());

    m_dictation.setHotkey(ShortcutChord{QString(), {ShortcutModifier::control, ShortcutModifier::shift}});
    EXPECT_EQ(KeyChords::text(item("menu-dictation")->shortcut()[0]), QStringLiteral("Ctrl+Shift+D"));

    m_manPages.showFor(QStringLiteral("ls -la"));
    if (m_manPages.isShowingManPage()) {
        EXPECT_EQ(item("menu-toggle-man-page")->text(), QStringLiteral("Hide Man Page"));
        item("menu-toggle-man-page")->trigger();
        EXPECT_FALSE(m_manPages.isShowingManPage());
    }
    EXPECT_EQ(item("menu-toggle-man-page")->text(), QStringLiteral("Show Man Page"));
    EXPECT_TRUE(item("menu-check-for-updates")->isEnabled());
}

TEST_F(MenuCommandsTest, SidebarAndFullScreenItemsSayWhatTheyWillDo)
{
    EXPECT_TRUE(item("menu-paste")->shortcuts().contains(QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert))));
    item("menu-toggle-sidebar")->trigger();
    EXPECT_FALSE(m_sidebarVisible);
    m_menus->refresh();
    EXPECT_EQ(item("menu-toggle-sidebar")->text(), QStringLiteral("Show Sidebar"));
    item("menu-toggle-sidebar")->trigger();
    m_menus->refresh();
    EXPECT_EQ(item("menu-toggle-sidebar")->text(), QStringLiteral("Hide Sidebar"));

    item("menu-toggle-full-screen")->trigger();
    m_menus->refresh();
    EXPECT_TRUE(m_fullScreen);
    EXPECT_EQ(item("menu-toggle-full-screen")->text(), QStringLiteral("Exit Full Screen"));
}

TEST_F(MenuCommandsTest, SessionCommandsActOnTheSelection)
{
    store().createSession();
    store().createSession();
    const QList<TerminalSession*> sessions = store().sessions();
    item("menu-session-1")->trigger();
    EXPECT_EQ(store().selectedSessionID(), sessions.at(0)->id());
    item("menu-session-5")->trigger();  // past the end: nothing
    EXPECT_EQ(store().selectedSessionID(), sessions.at(0)->id());
    item("menu-select-previous-session")->trigger();
    EXPECT_EQ(store().selectedSessionID(), sessions.at(2)->id());
    item("menu-select-next-session")->trigger();
    EXPECT_EQ(store().selectedSessionID(), sessions.at(0)->id());

    item("menu-close-session")->trigger();
    EXPECT_EQ(store().sessions().size(), 2);
    item("menu-new-session-hidden")->trigger();
    EXPECT_EQ(store().sessions().size(), 3);
    item("menu-connect-to-host")->trigger();
    EXPECT_TRUE(store().isShowingConnectSheet());
    item("menu-find")->trigger();
    EXPECT_EQ(m_finds, 1);
    item("menu-increase-text-size")->trigger();
    EXPECT_EQ(m_textSizeSteps, 1);
    item("menu-reset-text-size")->trigger();
    EXPECT_EQ(m_textSizeResets, 1);
}

TEST_F(MenuCommandsTest, CustomShortcutsMenuAppearsWithItsFirstShortcut)
{
    EXPECT_FALSE(m_menus->customShortcutsMenu()->menuAction()->isVisible());
    const CustomShortcut deploy{QUuid::createUuid(), QStringLiteral("Deploy & test"), QStringLiteral("  make deploy  "),
                                ShortcutChord{QStringLiteral("j"), {ShortcutModifier::control, ShortcutModifier::option}}};
    m_shortcuts.setShortcuts({deploy});
    EXPECT_TRUE(m_menus->customShortcutsMenu()->menuAction()->isVisible());
    const QList<QAction*> items = m_menus->customShortcutsMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), QStringLiteral("Deploy && test"));
    const QKeyCombination chord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
    EXPECT_EQ(items.first()->shortcut(), QKeySequence(chord));
    EXPECT_TRUE(KeyChords::isApplicationChord(chord));  // the terminal lets it through

    items.first()->trigger();
    EXPECT_EQ(m_fixture.controllerOf(store().selectedSession()).typed, QByteArray("make deploy\n"));

    m_shortcuts.setShortcuts({});
    EXPECT_FALSE(m_menus->customShortcutsMenu()->menuAction()->isVisible());
    EXPECT_FALSE(KeyChords::isApplicationChord(chord));
}

} // namespace

namespace {

TEST(MenuCommandsWithoutSessionTest, SessionItemsAreInertAndRestartIsDisabled)
{
    QMainWindow window;
    MenuCommands::Environment environment;
    MenuCommands menus(environment, window.menuBar(), &window);
    EXPECT_FALSE(menus.action(QStringLiteral("menu-restart-shell"))->isEnabled());
    EXPECT_FALSE(menus.action(QStringLiteral("menu-dictation"))->isEnabled());
    EXPECT_EQ(menus.action(QStringLiteral("menu-toggle-man-page"))->text(), QStringLiteral("Show Man Page"));
    for (const char* name : {"menu-close-session", "menu-reconnect", "menu-disconnect", "menu-toggle-man-page",
                             "menu-session-1", "menu-select-next-session", "menu-new-session", "menu-find"}) {
        QAction* action = menus.action(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();  // nothing to act on, nothing happens
    }
}

} // namespace
