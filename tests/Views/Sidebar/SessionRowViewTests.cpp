/*
 * Exercises the sidebar's session rows, the texts they show, and the sidebar that holds them, on
 * top of a store fixture with one session named "Terminal 1". Row tests change the session or send
 * input, then compare badges, menus and names. Sidebar tests go through the store instead and
 * check that rows, selection and footer follow it. Input travels the other way through callbacks
 * such as onSelect and onClose, which the sidebar connects for its rows and the tests may call
 * directly.
 */
#include "support/StoreFixture.h"

#include "Models/RemoteSessionState.h"
#include "Services/SandboxFolderAccess.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/SessionDisplayText.h"
#include "Views/Sidebar/MetricsFooterView.h"
#include "Views/Sidebar/SessionRowView.h"
#include "Views/Sidebar/SessionSidebarView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// Separators become "-", so one list comparison checks the grouping of a menu as well as its
// entries.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Puts one row for the fixture's first session into a shown window, without a sidebar around it,
// so callbacks such as onSelect stay unset until a test sets them.
class SessionRowViewTest : public ::testing::Test {
protected:
    SessionRowViewTest()
    {
        m_window.resize(300, 200);
        // The window is the row's parent and deletes it, so the raw pointer needs no cleanup.
        m_row = new SessionRowView(session(), m_fixture.store.get(), &m_window);
        m_row->setGeometry(0, 0, 300, 60);
        m_window.show();
    }

    TerminalSession* session() const { return m_fixture.session(0); }
    SessionStore& store() const { return *m_fixture.store; }

    // Looks a child up by object name and type. The result is null if either does not match, and
    // the callers use it without a check.
    template <typename T>
    T* child(const char* name) const
    {
        return m_row->findChild<T*>(QString::fromLatin1(name));
    }

    QLabel* exitedBadge() const { return child<QLabel>("sidebar-session-exited-badge"); }
    ChromeLabel* nameLabel() const { return child<ChromeLabel>("sidebar-session-name"); }
    QLineEdit* renameField() const { return child<QLineEdit>("sidebar-session-rename-field"); }

    // Members are destroyed in reverse order: the window goes first and takes the row with it,
    // while the store and session the row points to still exist.
    StoreFixture m_fixture;
    QWidget m_window;
    SessionRowView* m_row;
};

TEST_F(SessionRowViewTest, ActiveIdleAndExitedSessionsShowTheirStates)
{
    const ChromePalette& chrome = ChromePalette::current();
    session()->setActivityState(SessionActivityState::Active);
    EXPECT_EQ(m_row->activityDotColor(), chrome.activeIndicator());
    // isVisibleTo() tells whether the badge would show if the row did, so the result does not
    // depend on the window being on screen.
    EXPECT_FALSE(exitedBadge()->isVisibleTo(m_row));

    session()->setActivityState(SessionActivityState::Idle);
    EXPECT_EQ(m_row->activityDotColor(), chrome.idleIndicator());

    // The argument is a raw wait status, which holds the exit code in its second byte: 3 << 8 is
    // 768 and decodes to the code 3 named in the tool tip.
    m_fixture.controllerOf(session()).exitShell(3 << 8);
    ASSERT_TRUE(session()->exitStatus());
    EXPECT_EQ(m_row->activityDotColor(), chrome.tertiaryText());
    EXPECT_TRUE(exitedBadge()->isVisibleTo(m_row));
    EXPECT_EQ(exitedBadge()->text(), QStringLiteral("Exited"));
    EXPECT_EQ(exitedBadge()->toolTip(), QStringLiteral("The shell exited with code 3."));
    // Without a parent nobody else deletes the menu, so the test takes ownership.
    const std::unique_ptr<QMenu> menu(m_row->makeContextMenu(nullptr));
    EXPECT_EQ(titles(*menu).first(), QStringLiteral("Restart Shell"));
}

TEST_F(SessionRowViewTest, SshAndLockedSessionsShowBadgesAndMatchingMenus)
{
    QLabel* ssh = nullptr;
    // The badge is found by its text. It exists from the start and is merely hidden for a local
    // session, so the pointer stays useful after the session turns remote.
    for (QLabel* label : m_row->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("SSH"))
            ssh = label;
    }
    ASSERT_NE(ssh, nullptr);
    EXPECT_FALSE(ssh->isVisibleTo(m_row));
    // A menu reflects the session at the moment it is built, so a second one is made after the
    // changes below.
    const std::unique_ptr<QMenu> plain(m_row->makeContextMenu(nullptr));
    EXPECT_EQ(titles(*plain), (QStringList{"Rename Session", "Smart Rename Now", "-", "Lock Name", "-", "Close Session"}));

    session()->setSSH(true);
    session()->setRemoteDisplayName(QStringLiteral("al@db1"));
    session()->setNameLockedByUser(true);
    store().remoteState(session()->id())->setWorkingDirectory(QStringLiteral("/srv/app"));
    EXPECT_TRUE(ssh->isVisibleTo(m_row));
    EXPECT_EQ(ssh->toolTip(), QStringLiteral("Connected to al@db1"));
    // The remote name and the remote directory are joined with a colon, as in scp paths.
    EXPECT_EQ(child<ChromeLabel>("sidebar-session-directory")->text(), QStringLiteral("al@db1:/srv/app"));
    const std::unique_ptr<QMenu> remote(m_row->makeContextMenu(nullptr));
    // Being remote adds the Disconnect group at the top, and the locked name turns "Lock Name"
    // into "Resume Auto-Rename".
    EXPECT_EQ(titles(*remote), (QStringList{"Disconnect", "-", "Rename Session", "Smart Rename Now", "-",
                                            "Resume Auto-Rename", "-", "Close Session"}));

    // The lock item flips the lock.
    for (QAction* action : remote->actions()) {
        if (action->text() == QStringLiteral("Resume Auto-Rename"))
            action->trigger();
    }
    EXPECT_FALSE(session()->nameLockedByUser());
}

TEST_F(SessionRowViewTest, RenameCommitsATrimmedChangedNameAndLocksIt)
{
    // The token changes when the keyboard focus should return to the terminal, which must happen
    // once at the end of a rename.
    QSignalSpy focus(&store(), &SessionStore::terminalFocusTokenChanged);
    QTest::mouseDClick(nameLabel(), Qt::LeftButton);
    ASSERT_TRUE(m_row->isRenaming());
    EXPECT_EQ(renameField()->text(), QStringLiteral("Terminal 1"));
    // The field opens with the current name in it, so it is emptied first to keep the typed text
    // from being added to that.
    renameField()->clear();
    QTest::keyClicks(renameField(), QStringLiteral("  build box  "));
    QTest::keyClick(renameField(), Qt::Key_Return);

    EXPECT_FALSE(m_row->isRenaming());
    EXPECT_EQ(session()->name(), QStringLiteral("build box"));
    // A name the user typed is locked, which keeps automatic renaming from replacing it.
    EXPECT_TRUE(session()->nameLockedByUser());
    EXPECT_EQ(nameLabel()->text(), QStringLiteral("build box"));
    EXPECT_EQ(focus.count(), 1);
}

TEST_F(SessionRowViewTest, BlankUnchangedOrCancelledRenamesKeepTheNameAndLock)
{
    // "   " is empty once trimmed, "Terminal 1" equals the present name, and Escape drops the
    // text. None of them counts as a choice of name, so the lock must stay off too.
    const struct {
        const char* label;
        QString typed;
        bool escape;
    } cases[] = {
        {"blank", QStringLiteral("   "), false},
        {"unchanged", QStringLiteral("Terminal 1"), false},
        {"escape", QStringLiteral("other"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new spy for each round starts its count at zero.
        QSignalSpy focus(&store(), &SessionStore::terminalFocusTokenChanged);
        m_row->beginRename();
        renameField()->clear();
        QTest::keyClicks(renameField(), c.typed);
        QTest::keyClick(renameField(), c.escape ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_FALSE(m_row->isRenaming());
        EXPECT_EQ(session()->name(), QStringLiteral("Terminal 1"));
        EXPECT_FALSE(session()->nameLockedByUser());
        // The focus goes back to the terminal even though nothing was renamed.
        EXPECT_EQ(focus.count(), 1);
    }
}

TEST_F(SessionRowViewTest, AClickSelectsExceptWhileRenaming)
{
    int selections = 0;
    m_row->onSelect = [&] { ++selections; };
    m_row->beginRename();
    // The click lands on the row itself, outside the rename field. While the field is open it must
    // not select the session.
    QTest::mouseClick(m_row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selections, 0);
    m_row->cancelRename();
    QTest::mouseClick(m_row, Qt::LeftButton, {}, QPoint(5, 5));
    // The total is still 1 after two clicks, so the first was dropped and not held back until the
    // rename ended.
    EXPECT_EQ(selections, 1);
}

TEST_F(SessionRowViewTest, TheCloseButtonShowsOnlyForAHoveredOrSelectedRow)
{
    // The pointer is not moved onto the row, so selection is the one condition that changes here.
    // The hovered case is not exercised.
    m_row->setSelected(false);
    EXPECT_FALSE(m_row->isCloseButtonShown());
    EXPECT_FALSE(child<QWidget>("sidebar-session-close-button")->isVisibleTo(m_row));
    m_row->setSelected(true);
    EXPECT_TRUE(child<QWidget>("sidebar-session-close-button")->isVisibleTo(m_row));
}

TEST(SessionDisplayTextTest, LocalAndRemoteDirectories)
{
    EXPECT_EQ(SessionDisplayText::abbreviatedLocalPath("/home/a", "/home/a"), QStringLiteral("~"));
    EXPECT_EQ(SessionDisplayText::abbreviatedLocalPath("/home/a/src", "/home/a"), QStringLiteral("~/src"));
    // "/home/ab" begins with the same letters as the home folder "/home/a" but lies outside it, so
    // a match has to end at a path separator.
    EXPECT_EQ(SessionDisplayText::abbreviatedLocalPath("/home/ab", "/home/a"), QStringLiteral("/home/ab"));

    TerminalSession session({QUuid::createUuid(), "s", "/tmp", {}, {}, true, {}});
    RemoteSessionState remote;
    session.setSSH(true);
    // Without a connection or directory the text falls back to "remote". Each later call adds one
    // fact and the text grows with it.
    EXPECT_EQ(SessionDisplayText::directory(session, &remote, "/home/a"), QStringLiteral("remote"));
    remote.setWorkingDirectory(QStringLiteral("/var"));
    EXPECT_EQ(SessionDisplayText::directory(session, &remote, "/home/a"), QStringLiteral("remote:/var"));
    EXPECT_EQ(SessionDisplayText::remoteBadgeHelp(session, &remote), QStringLiteral("Connected to a remote host"));
    // Of the three strings, the tool tip uses the last, the host, and not the alias or the
    // command.
    remote.setConnection(RemoteLaunchDescription{"db", "ssh db", QStringLiteral("db.example")});
    EXPECT_EQ(SessionDisplayText::remoteBadgeHelp(session, &remote), QStringLiteral("Connected to db.example"));
}

// Builds a whole sidebar on the fixture's store, so rows are made and connected by the sidebar
// itself.
class SessionSidebarViewTest : public ::testing::Test {
protected:
    SessionSidebarViewTest()
    {
        SessionSidebarView::Services services;
        // Just the store and the preferences are filled in; the other services keep their
        // defaults.
        services.store = m_fixture.store.get();
        services.defaults = &m_fixture.defaults;
        m_sidebar = std::make_unique<SessionSidebarView>(services);
        m_sidebar->resize(260, 600);
        m_sidebar->show();
    }

    // Reads the names through the rows, in display order, so it also shows which session each row
    // stands for.
    QStringList rowNames() const
    {
        QStringList names;
        for (SessionRowView* row : m_sidebar->rows())
            names.append(row->session()->name());
        return names;
    }

    StoreFixture m_fixture;
    // Declared after the fixture, so the sidebar is destroyed before the store it watches.
    std::unique_ptr<SessionSidebarView> m_sidebar;
};

TEST_F(SessionSidebarViewTest, RowsFollowTheStoreAndItsSelection)
{
    SessionStore& store = *m_fixture.store;
    // A session without a given name gets the next number, here "Terminal 2".
    store.createSession();
    store.createSession(QStringLiteral("logs"));
    EXPECT_EQ(rowNames(), (QStringList{"Terminal 1", "Terminal 2", "logs"}));
    // Creating a session selects it, so the last row is the selected one.
    EXPECT_TRUE(m_sidebar->row(store.sessions().last()->id())->isSelected());

    // Calls what a click on the row would call. The selection changes in the store first, and the
    // rows take it from there.
    m_sidebar->rows().first()->onSelect();
    EXPECT_EQ(store.selectedSessionID(), store.sessions().first()->id());
    EXPECT_TRUE(m_sidebar->rows().first()->isSelected());
    EXPECT_FALSE(m_sidebar->rows().last()->isSelected());

    // A row's close request goes to the sidebar's owner.
    TerminalSession* asked = nullptr;
    m_sidebar->onRequestClose = [&](TerminalSession* session) { asked = session; };
    // The request alone closes nothing: the session is still in the store at the next line, and
    // its row goes only after closeSession().
    m_sidebar->rows().at(1)->onClose();
    EXPECT_EQ(asked, store.sessions().at(1));

    store.closeSession(store.sessions().at(1)->id());
    EXPECT_EQ(rowNames(), (QStringList{"Terminal 1", "logs"}));
}

TEST_F(SessionSidebarViewTest, TheMetricsFooterNamesTheSelectedSessionAndFollowsItsRenames)
{
    SessionStore& store = *m_fixture.store;
    auto* footer = m_sidebar->findChild<MetricsFooterView*>();
    ASSERT_NE(footer, nullptr);
    // The footer has its subject as soon as the sidebar is built, before any change of selection.
    EXPECT_EQ(footer->subject(), "Terminal 1");
    store.createSession(QStringLiteral("logs"));
    EXPECT_EQ(footer->subject(), "logs");
    // "logs" is still selected, so the rename has to reach the footer without a selection change.
    store.renameSession(store.sessions().last()->id(), QStringLiteral("build"));
    EXPECT_EQ(footer->subject(), "build");
    // A rename of a session that is no longer selected leaves the footer alone.
    store.selectSession(store.sessions().first()->id());
    store.renameSession(store.sessions().last()->id(), QStringLiteral("deploy"));
    EXPECT_EQ(footer->subject(), "Terminal 1");
}

TEST_F(SessionSidebarViewTest, ARowsOwnCloseButtonClosesItsSession)
{
    SessionStore& store = *m_fixture.store;
    store.createSession();
    // Connects the request to the store, so that a click runs the full path: button, row, sidebar,
    // store, and back to the list of rows.
    m_sidebar->onRequestClose = [&](TerminalSession* session) { store.requestCloseSession(session->id()); };
    SessionRowView* selected = m_sidebar->rows().last();
    auto* close = selected->findChild<QAbstractButton*>(QStringLiteral("sidebar-session-close-button"));
    // The new session is the selected one, which is why its row shows the button without the
    // pointer over it.
    ASSERT_TRUE(close && close->isVisibleTo(selected));
    // The row is removed while the click on its own button is still being handled, so it must not
    // be deleted before that handling is over.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(rowNames(), QStringList{"Terminal 1"});
    // Deletions put off with deleteLater() wait for the event loop, which does not run here.
    // Sending them now makes a faulty late deletion show up inside this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SessionSidebarViewTest, NewSessionButtonHostsAndFooterButtons)
{
    QAbstractButton* newSession = nullptr;
    // The button is looked up by its text.
    for (QAbstractButton* candidate : m_sidebar->findChildren<QAbstractButton*>()) {
        if (candidate->text() == QStringLiteral("New Session"))
            newSession = candidate;
    }
    ASSERT_NE(newSession, nullptr);
    newSession->click();
    EXPECT_EQ(m_fixture.store->sessions().size(), 2);

    EXPECT_NE(m_sidebar->findChild<QWidget*>("sidebar-hosts-section"), nullptr);
    // The section must be gone from the object tree, not just hidden, since findChild() also finds
    // hidden children. The same setting applies to a sidebar that is already open.
    m_fixture.ssh.setShowsHostsInSidebar(false);
    EXPECT_EQ(m_sidebar->findChild<QWidget*>("sidebar-hosts-section"), nullptr);

    // Outside the sandbox there is never a grant button; no update is known.
    EXPECT_FALSE(m_sidebar->findChild<QWidget*>("sidebar-grant-folder-access-button")->isVisibleTo(m_sidebar.get()));
    EXPECT_FALSE(m_sidebar->findChild<QWidget*>("sidebar-update-available-button")->isVisibleTo(m_sidebar.get()));
    auto* settings = m_sidebar->findChild<QAbstractButton*>("toggle-settings-button");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Settings (Ctrl+Shift+,)"));
    bool opened = false;
    m_sidebar->openSettings = [&] { opened = true; };
    settings->click();
    EXPECT_TRUE(opened);
}

} // namespace
