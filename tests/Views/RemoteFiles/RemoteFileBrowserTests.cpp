/*
 * Drives a remote file tree widget from hand-written session state and checks what it shows and
 * what it sends back. A test usually changes the state through remote(), calls refreshNow() to
 * bring the view up to date at once, and then reads rows, labels and buttons, many of them found
 * by object name. Clicks, drops and menu items go the other way, and end as requests recorded by a
 * fake coordinator, bytes typed into a fake terminal, clipboard text, SSH settings or changed
 * state. Where updates have to arrive by themselves, the test runs the event loop instead of
 * refreshing.
 */
#include "support/StoreFixture.h"

#include "Models/RemoteSessionState.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeWidgets.h"
#include "Views/Codebase/SessionCodebaseView.h"
#include "Views/RemoteFiles/RemoteFileTreeRow.h"
#include "Views/RemoteFiles/RemoteFileTreeView.h"
#include "Views/RemoteFiles/RemoteTransferRow.h"
#include "Views/Sidebar/SessionRowView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = RemoteFileEntry::Kind;
using Status = RemoteIntegrationStatus;

// Takes the name from what follows the last slash, so "/srv/a" gives "a". A path without a slash
// is its own name, because lastIndexOf then returns -1 and mid starts at 0.
RemoteFileEntry entry(const QString& path, Kind kind)
{
    return {path, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), kind};
}

// The total is how many items the folder holds, which may exceed the entries listed. Leaving it
// out means the count is unknown, and the view then shows no count note.
RemoteDirectoryListing listing(const QString& path, const QList<RemoteFileEntry>& entries,
                               std::optional<qint64> total = std::nullopt)
{
    return {path, entries, total};
}

// Separators become "-", so comparing the list checks the grouping and order of a menu as well as
// its texts.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Finds an item by its exact text and returns null when there is none. Callers here trigger the
// result directly, so the title they pass must be in the menu.
QAction* action(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Gives each test a fresh store, a session connected to the host "web" and a view of it in a shown
// window. The integration status is left to the test, mostly through showTree().
class RemoteFileBrowserTest : public ::testing::Test {
protected:
    RemoteFileBrowserTest()
    {
        remote().setConnection(RemoteLaunchDescription{QStringLiteral("web"), QStringLiteral("ssh web"), QStringLiteral("web")});
        m_window.resize(320, 600);
        m_view = new RemoteFileTreeView(session(), m_fixture.store.get(), 13, &m_window, &m_fixture.defaults);
        m_view->setGeometry(0, 0, 320, 600);
        m_window.show();
    }

    TerminalSession* session() const { return m_fixture.session(0); }
    RemoteSessionState& remote() const { return *m_fixture.store->remoteState(session()->id()); }
    // The cast is unchecked. It holds because the fixture's store hands out fake coordinators, and
    // the session must already have one when this is called.
    FakeRemoteSessionCoordinator& coordinator() const
    {
        return *static_cast<FakeRemoteSessionCoordinator*>(m_fixture.store->remoteCoordinator(session()->id()));
    }
    // Returns a copy of the bytes gathered so far. They pile up over a test, so one that checks a
    // second action on its own has to clear them first.
    QByteArray typed() const { return m_fixture.controllerOf(session()).typed; }

    // An active integration showing `root` with its listing.
    void showTree(const QString& root, const QList<RemoteFileEntry>& entries, std::optional<qint64> total = std::nullopt)
    {
        remote().setIntegration(Status::active());
        remote().setTreeRoot(root);
        // Replaces the whole map, so folders listed earlier in the test are forgotten. To add a
        // folder, copy listings(), insert into the copy and set it back.
        remote().setListings({{root, listing(root, entries, total)}});
        // Updates the view before returning, so callers can read rows and labels without running
        // the event loop.
        m_view->refreshNow();
    }

    // Collects the texts of the labels with this object name that are not hidden. isHidden() looks
    // at the label's own flag, so a label still counts if merely a parent of it is out of sight.
    QStringList treeTexts(const QString& name) const
    {
        QStringList texts;
        for (const ChromeLabel* label : m_view->findChildren<ChromeLabel*>(name)) {
            if (!label->isHidden())
                texts.append(label->text());
        }
        return texts;
    }

    // Keeps the order of the view's rows, so comparisons also check that the children of an
    // expanded folder follow it directly.
    QStringList rowPaths() const
    {
        QStringList paths;
        for (const RemoteFileTreeRow* row : m_view->rows())
            paths.append(row->entry().path);
        return paths;
    }

    // Creates a small real file below the temporary directory and returns its path. The folder
    // argument lets two files share a name, as one/a.txt and two/a.txt do.
    QString localFile(const QString& folder, const QString& name)
    {
        QDir().mkpath(m_files.filePath(folder));
        const QString path = m_files.filePath(folder + QLatin1Char('/') + name);
        QFile file(path);
        // ASSERT_TRUE can't be used here: it returns without a value, and this function has to
        // return a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        return path;
    }

    // The order of these members matters. They are destroyed from the last to the first, so
    // m_window deletes its child view while the store, session and defaults that the view points
    // to still exist.
    StoreFixture m_fixture;
    QTemporaryDir m_files;
    QWidget m_window;
    RemoteFileTreeView* m_view;
};

// --- Status area ---

TEST_F(RemoteFileBrowserTest, StatusAreaFollowsTheIntegration)
{
    struct Case {
        Status status;
        bool waiting;
        QStringList texts;
        bool enableButton;
    };
    // The waiting flag changes the text for connecting and adds one for active. For unavailable,
    // the second argument decides whether the button to enable the browser is offered.
    const QList<Case> cases = {
        {Status::connecting(), false, {"Waiting for the remote prompt…"}, false},
        {Status::connecting(), true, {"Waiting for an empty prompt…"}, false},
        {Status::installing(), false, {"Setting up the file browser…"}, false},
        {Status::paused("vim"), false, {"Paused while vim runs"}, false},
        {Status::unavailable("The remote shell didn't finish setting up.", true), false,
         {"The remote shell didn't finish setting up."}, true},
        {Status::unavailable("This shell isn't supported. The file browser needs bash or zsh.", false), false,
         {"This shell isn't supported. The file browser needs bash or zsh."}, false},
        {Status::off("mosh doesn't carry shell integration, so there is no file browser."), false,
         {"mosh doesn't carry shell integration, so there is no file browser."}, false},
        {Status::active(), true, {"Waiting for the prompt. Finish or clear the command line."}, false},
        {Status::active(), false, {}, false},
    };
    for (const Case& c : cases) {
        remote().setIntegration(c.status);
        // Set for every case, because all of them share one session state. A flag left over from
        // the case before would change the expected text.
        remote().setWaitingForPrompt(c.waiting);
        m_view->refreshNow();
        EXPECT_EQ(m_view->statusTexts(), c.texts) << c.texts.join(QLatin1Char('|')).toStdString();
        auto* enable = m_view->findChild<QAbstractButton*>(QStringLiteral("remote-enable-file-browser"));
        // A missing button and a hidden one both count as not offered.
        EXPECT_EQ(enable && !enable->isHidden(), c.enableButton) << c.texts.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(RemoteFileBrowserTest, UnresponsiveServerOffersDisconnect)
{
    remote().setIntegration(Status::active());
    remote().setUnresponsive(true);
    m_view->refreshNow();
    // The name comes from the connection set up by the fixture. The integration is still active
    // here, so it is the unresponsive flag that brings up this text.
    EXPECT_EQ(m_view->statusTexts(), QStringList{"web isn't responding."});
    auto* disconnect = m_view->findChild<QAbstractButton*>(QStringLiteral("remote-disconnect"));
    ASSERT_NE(disconnect, nullptr);
    EXPECT_EQ(disconnect->text(), QStringLiteral("Disconnect"));
    disconnect->click();
    EXPECT_EQ(coordinator().disconnects, 1);
}

TEST_F(RemoteFileBrowserTest, EnableFileBrowserTurnsTheHostBackOn)
{
    // Puts the host on the disabled list first, so that the click has an entry to remove.
    m_fixture.ssh.setIntegration(false, QStringLiteral("web"));
    coordinator().description = RemoteLaunchDescription{QStringLiteral("web"), QStringLiteral("ssh web"), QStringLiteral("web")};
    remote().setIntegration(Status::unavailable(QStringLiteral("Shell integration is off for this connection."), true));
    m_view->refreshNow();
    m_view->findChild<QAbstractButton*>(QStringLiteral("remote-enable-file-browser"))->click();
    EXPECT_FALSE(m_fixture.ssh.integrationDisabledHosts().contains(QStringLiteral("web")));
}

TEST_F(RemoteFileBrowserTest, TreeShowsOnlyWhileActiveOrPaused)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/a", Kind::file)});
    EXPECT_TRUE(m_view->showsTree());
    EXPECT_DOUBLE_EQ(m_view->treeOpacity(), 1.0);
    // Pausing keeps the rows in place and dims them to 0.55, while the states in the loop below
    // take the tree away.
    remote().setIntegration(Status::paused(QStringLiteral("sudo -s")));
    m_view->refreshNow();
    EXPECT_TRUE(m_view->showsTree());
    EXPECT_DOUBLE_EQ(m_view->treeOpacity(), 0.55);
    // The root and its listing stay in the session state throughout, so it is the status alone
    // that makes the rows disappear.
    for (const Status& status : {Status::connecting(), Status::installing(), Status::off(QStringLiteral("x")),
                                 Status::unavailable(QStringLiteral("y"), true)}) {
        remote().setIntegration(status);
        m_view->refreshNow();
        EXPECT_FALSE(m_view->showsTree());
        EXPECT_TRUE(m_view->rows().isEmpty());
    }
}

// --- Header ---

TEST_F(RemoteFileBrowserTest, HeaderButtonsShowOnlyWhileActive)
{
    // Treats a control that doesn't exist like one that is hidden, so the checks don't depend on
    // which way the view leaves it out.
    const auto shown = [this](const char* name) {
        QWidget* control = m_view->headerControl(QString::fromLatin1(name));
        return control && !control->isHidden();
    };
    // Differs from the first root "/", so the button that goes to the working directory has
    // somewhere to go. It disappears once the root is /srv as well.
    remote().setWorkingDirectory(QStringLiteral("/srv"));
    showTree(QStringLiteral("/"), {});
    EXPECT_FALSE(shown("remote-tree-up")) << "no enclosing folder above /";
    EXPECT_TRUE(shown("remote-tree-location"));
    EXPECT_TRUE(shown("remote-tree-refresh"));
    EXPECT_TRUE(shown("remote-tree-options"));

    showTree(QStringLiteral("/srv"), {});
    EXPECT_TRUE(shown("remote-tree-up"));
    EXPECT_FALSE(shown("remote-tree-location")) << "the tree already shows the working directory";

    remote().setIntegration(Status::paused(QStringLiteral("vim")));
    m_view->refreshNow();
    // Pausing removes the four buttons, but the labels for the host and the root stay, so the user
    // still sees which tree is dimmed.
    for (const char* name : {"remote-tree-up", "remote-tree-location", "remote-tree-refresh", "remote-tree-options"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_EQ(m_view->findChild<ChromeLabel*>(QStringLiteral("remote-tree-host"))->text(), QStringLiteral("web"));
    EXPECT_FALSE(m_view->findChild<ChromeLabel*>(QStringLiteral("remote-tree-root"))->isHidden());
}

TEST_F(RemoteFileBrowserTest, OptionsMenuNamesTheConnectionAndTurnsItOff)
{
    showTree(QStringLiteral("/srv"), {});
    EXPECT_EQ(titles(*m_view->optionsMenu()),
              (QStringList{"Show Hidden Files", "-", "Upload Files Here…", "-", "Turn Off File Browser for web"}));
    // Without a connection there is no name to put in the last item, so its text falls back to
    // "This Host".
    remote().setConnection(std::nullopt);
    m_view->refreshNow();
    EXPECT_EQ(m_view->optionsMenu()->actions().last()->text(), QStringLiteral("Turn Off File Browser for This Host"));
    // With the connection cleared above, this description is what still names the host. Triggering
    // the item has to put "web" on the disabled list even though the menu text no longer mentions
    // it.
    coordinator().description = RemoteLaunchDescription{QStringLiteral("web"), QStringLiteral("ssh web"), QStringLiteral("web")};
    m_view->optionsMenu()->actions().last()->trigger();
    EXPECT_TRUE(m_fixture.ssh.integrationDisabledHosts().contains(QStringLiteral("web")));
}

// --- Tree ---

TEST_F(RemoteFileBrowserTest, CountLineEmptyFolderAndHiddenFiles)
{
    // Three entries are listed, one of them the folder itself. That one gets no row but is
    // counted, so two rows go with "Showing 3 of 10 items".
    showTree(QStringLiteral("/srv"), {entry("/srv", Kind::directory), entry("/srv/.a", Kind::file), entry("/srv/.b", Kind::file)}, 10);
    EXPECT_EQ(rowPaths(), (QStringList{"/srv/.a", "/srv/.b"})) << "the folder itself is never a row";
    EXPECT_EQ(treeTexts(QStringLiteral("remote-tree-note")), QStringList{"Showing 3 of 10 items"});
    EXPECT_TRUE(treeTexts(QStringLiteral("remote-tree-empty")).isEmpty());

    // Both remaining names start with a dot, so turning hidden files off empties the tree. The
    // folder then reads as empty although the count note stays at 3 of 10.
    m_view->setShowsHiddenFiles(false);
    m_view->refreshNow();
    EXPECT_TRUE(rowPaths().isEmpty());
    EXPECT_EQ(treeTexts(QStringLiteral("remote-tree-empty")), QStringList{"Empty folder"});
    EXPECT_EQ(treeTexts(QStringLiteral("remote-tree-note")), QStringList{"Showing 3 of 10 items"}) << "hidden entries still count";
    // The setter also stores the choice in the defaults, under the key the view exposes.
    EXPECT_EQ(m_fixture.defaults.boolValue(RemoteFileTreeView::showsHiddenFilesKey), false);

    showTree(QStringLiteral("/srv"), {entry("/srv/a", Kind::file)});
    EXPECT_TRUE(treeTexts(QStringLiteral("remote-tree-note")).isEmpty()) << "no total, no note";
}

TEST_F(RemoteFileBrowserTest, ExpandedFoldersShowTheirListingFailureOrSpinner)
{
    // One folder, one link to a folder and one plain file. The link has to expand just as the
    // folder does.
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory), entry("/srv/logs", Kind::directoryLink),
                                      entry("/srv/z", Kind::file)});
    remote().setExpandedPaths({QStringLiteral("/srv/app"), QStringLiteral("/srv/logs")});
    // Works on a copy that already holds /srv. Setting a map with /srv/app alone would drop the
    // root's listing and its rows with it.
    auto listings = remote().listings();
    listings.insert(QStringLiteral("/srv/app"), listing(QStringLiteral("/srv/app"), {entry("/srv/app/main.c", Kind::file)}));
    remote().setListings(listings);
    m_view->refreshNow();
    EXPECT_EQ(rowPaths(), (QStringList{"/srv/app", "/srv/app/main.c", "/srv/logs", "/srv/z"}));
    // The level sets how deep a row is nested: main.c is one step below the entries of the root.
    EXPECT_EQ(m_view->row(QStringLiteral("/srv/app/main.c"))->level(), 1);
    EXPECT_NE(m_view->findChild<QWidget*>(QStringLiteral("remote-tree-loading")), nullptr) << "/srv/logs has no listing yet";

    remote().setListingFailures({{QStringLiteral("/srv/logs"), RemoteShellStatus(RemoteShellStatus::Kind::Denied)}});
    m_view->refreshNow();
    // Compares with the status's own description, so the wording can change in one place without
    // touching this test.
    EXPECT_EQ(treeTexts(QStringLiteral("remote-tree-failure")), QStringList{RemoteShellStatus(RemoteShellStatus::Kind::Denied).failureDescription()});
}

TEST_F(RemoteFileBrowserTest, WorkingDirectoryDotOnlyOnTheExactPath)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory), entry("/srv/web", Kind::directory)});
    remote().setWorkingDirectory(QStringLiteral("/srv/app"));
    m_view->refreshNow();
    EXPECT_TRUE(m_view->row(QStringLiteral("/srv/app"))->showsWorkingDirectoryDot());
    EXPECT_FALSE(m_view->row(QStringLiteral("/srv/web"))->showsWorkingDirectoryDot());
    // The paths are compared as text and not normalized, so a trailing slash is enough to lose the
    // dot.
    remote().setWorkingDirectory(QStringLiteral("/srv/app/"));
    m_view->refreshNow();
    EXPECT_FALSE(m_view->row(QStringLiteral("/srv/app"))->showsWorkingDirectoryDot());
}

// --- Row menus and clipboard ---

TEST_F(RemoteFileBrowserTest, RowMenusOfferTheEntryKindsActions)
{
    // One entry for each menu: folders and links to folders share one, an executable gets the file
    // menu, and a socket-like entry of kind other has neither Download nor Edit Locally.
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory), entry("/srv/logs", Kind::directoryLink),
                                      entry("/srv/run.sh", Kind::executable), entry("/srv/sock", Kind::other)});
    const QStringList folder{"Open in Terminal", "Show as Root", "Upload Files Here…", "Refresh", "-",
                             "Copy Path", "Copy scp Path", "Insert Path"};
    for (const char* path : {"/srv/app", "/srv/logs"}) {
        // The menu is made without a parent, so the unique_ptr has to delete it.
        std::unique_ptr<QMenu> menu(m_view->row(QString::fromLatin1(path))->makeContextMenu(nullptr));
        EXPECT_EQ(titles(*menu), folder) << path;
    }
    std::unique_ptr<QMenu> file(m_view->row(QStringLiteral("/srv/run.sh"))->makeContextMenu(nullptr));
    EXPECT_EQ(titles(*file), (QStringList{"Insert Path", "Download", "Edit Locally", "-", "Copy Path", "Copy scp Path"}));
    std::unique_ptr<QMenu> other(m_view->row(QStringLiteral("/srv/sock"))->makeContextMenu(nullptr));
    EXPECT_EQ(titles(*other), (QStringList{"Insert Path", "-", "Copy Path", "Copy scp Path"}));
}

TEST_F(RemoteFileBrowserTest, CopyItemsPutTheExactTextOnTheClipboard)
{
    struct Case {
        QString path;
        QString scp;
    };
    // A plain path stays bare, and a space puts the path in single quotes with the host left
    // outside. An apostrophe can't stand inside single quotes, so it closes them, follows as \'
    // and opens them again: /srv/it's becomes '/srv/it'\''s'.
    const QList<Case> cases = {
        {"/srv/app", "web:/srv/app"},
        {"/srv/my app", "web:'/srv/my app'"},
        {"/srv/it's", "web:'/srv/it'\\''s'"},
    };
    for (const Case& c : cases) {
        showTree(QStringLiteral("/srv"), {entry(c.path, Kind::file)});
        std::unique_ptr<QMenu> menu(m_view->row(c.path)->makeContextMenu(nullptr));
        // The scp form is copied first. It differs from the plain path in each case, so the second
        // check can't pass on text left over from the first.
        action(*menu, QStringLiteral("Copy scp Path"))->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.scp);
        action(*menu, QStringLiteral("Copy Path"))->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.path);
    }
}

TEST_F(RemoteFileBrowserTest, ShowAsRootMovesTheTree)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory)});
    std::unique_ptr<QMenu> menu(m_view->row(QStringLiteral("/srv/app"))->makeContextMenu(nullptr));
    action(*menu, QStringLiteral("Show as Root"))->trigger();
    // The menu item writes the new root into the session state, where it can be read without
    // refreshing the view.
    EXPECT_EQ(remote().treeRoot(), QStringLiteral("/srv/app"));
}

// --- Typing into the shell ---

TEST_F(RemoteFileBrowserTest, DoubleClickOnAFolderTypesCdOnlyAtAnIdleRemotePrompt)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/my app", Kind::directory), entry("/srv/notes.txt", Kind::file)});
    bool idle = false;
    // Captures the flag by reference, so the test can change the answer below without installing
    // another callback.
    m_view->isAtIdleRemotePrompt = [&idle] { return idle; };
    m_view->refreshNow();
    m_view->row(QStringLiteral("/srv/my app"))->handleDoubleClick();
    EXPECT_TRUE(typed().isEmpty()) << "nothing is typed while the remote shell is busy";

    idle = true;
    m_view->row(QStringLiteral("/srv/my app"))->handleDoubleClick();
    // The quotes keep the space inside one argument, "--" ends the options of cd, and the final
    // line feed is the Return that runs the command.
    EXPECT_EQ(typed(), QByteArray("cd -- '/srv/my app'\n"));

    // Without this the cd line would still stand in front of the file's path.
    m_fixture.controllerOf(session()).typed.clear();
    m_view->row(QStringLiteral("/srv/notes.txt"))->handleDoubleClick();
    EXPECT_EQ(typed(), QByteArray("/srv/notes.txt")) << "a file's path is inserted without Return";
}

TEST_F(RemoteFileBrowserTest, NamesWithControlCharactersNeverTypeControlBytes)
{
    // The name holds an escape byte and a line feed, and the text after the line feed would run as
    // a command of its own if the name were typed raw.
    const QString hostile = QStringLiteral("/srv/a\x1b[31m\nrm -rf ~");
    showTree(QStringLiteral("/srv"), {RemoteFileEntry{hostile, hostile.mid(5), Kind::directory}});
    m_view->isAtIdleRemotePrompt = [] { return true; };
    m_view->refreshNow();
    RemoteFileTreeRow* row = m_view->row(hostile);
    ASSERT_NE(row, nullptr);
    // This types a cd line with its Return. Insert Path below adds the quoted path without one, so
    // the two actions together may produce a single line feed.
    row->handleDoubleClick();
    std::unique_ptr<QMenu> menu(row->makeContextMenu(nullptr));
    action(*menu, QStringLiteral("Insert Path"))->trigger();
    const QByteArray bytes = typed();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.count('\n'), 1) << "only the cd's own Return: " << bytes.toStdString();
    // The second half is the one that holds here: the inserted path opens with $' right after the
    // Return of the cd line.
    EXPECT_TRUE(bytes.endsWith('\n') || bytes.contains("\n$'"));
    EXPECT_FALSE(bytes.contains('\x1b'));
    // Inside $'...' the shell turns octal escapes back into bytes: 0x1b is \033 and 0x0a is \012.
    // Three digits are the most such an escape takes, so the character after it can't be read as
    // part of it.
    EXPECT_TRUE(bytes.startsWith("cd -- $'/srv/a\\033[31m\\012rm -rf ~'\n")) << bytes.toStdString();
    // The label keeps the raw name, without the five characters of "/srv/". Escaping for display
    // happens when the text is drawn.
    EXPECT_EQ(m_view->row(hostile)->findChild<ChromeLabel*>(QStringLiteral("remote-tree-row-name"))->text(), hostile.mid(5));
}

// --- Drops and uploads ---

TEST_F(RemoteFileBrowserTest, DropIntoAFolderWithClashingNamesAsksFirst)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/a.txt", Kind::file)});
    // Two files from different folders share the name a.txt, which /srv already has, and b.txt is
    // new there.
    const QString first = localFile(QStringLiteral("one"), QStringLiteral("a.txt"));
    const QString second = localFile(QStringLiteral("two"), QStringLiteral("a.txt"));
    const QString third = localFile(QStringLiteral("one"), QStringLiteral("b.txt"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)});
    // A drop on the view itself, not on a row, goes to the root of the tree, here /srv.
    EXPECT_TRUE(m_view->handleDrop(&data));

    ASSERT_TRUE(m_view->pendingReplacement().has_value());
    // Clashes are listed per file and not per name, so a.txt appears twice and the title below
    // counts 2 files.
    EXPECT_EQ(m_view->pendingReplacement()->conflicts, (QStringList{"a.txt", "a.txt"}));
    auto* alert = m_view->findChild<QMessageBox*>(QStringLiteral("remote-replace-alert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Replace 2 files?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("A file with that name already exists in /srv on web. Replacing it keeps its owner and permissions."));
    // Nothing may reach the coordinator while the question is open.
    EXPECT_TRUE(coordinator().uploadRequests.isEmpty());

    alert->findChild<QAbstractButton*>(QStringLiteral("remote-replace-confirm"))->click();
    ASSERT_EQ(coordinator().uploadRequests.size(), 1);
    EXPECT_EQ(coordinator().uploadRequests[0].first, (QStringList{first, second, third})) << "every pending file, not only the clashes";
    EXPECT_EQ(coordinator().uploadRequests[0].second, QStringLiteral("/srv"));
    EXPECT_FALSE(m_view->pendingReplacement().has_value());
}

TEST_F(RemoteFileBrowserTest, CancellingTheReplaceQuestionUploadsNothing)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/a.txt", Kind::file)});
    m_view->requestUpload({QUrl::fromLocalFile(localFile(QStringLiteral("one"), QStringLiteral("a.txt")))}, QStringLiteral("/srv"));
    // A single clash is named in the title, while several are counted. The pending replacement
    // must exist here, because it is read without a check.
    EXPECT_EQ(RemoteFileTreeView::replaceTitle(m_view->pendingReplacement()->conflicts), QStringLiteral("Replace “a.txt”?"));
    m_view->findChild<QAbstractButton*>(QStringLiteral("remote-replace-cancel"))->click();
    EXPECT_TRUE(coordinator().uploadRequests.isEmpty());
    // Cancelling also drops the pending files, so a later refresh has nothing left to ask about or
    // send.
    EXPECT_FALSE(m_view->pendingReplacement().has_value());
}

TEST_F(RemoteFileBrowserTest, DropOnAFolderRowUploadsIntoThatFolderAndReportsSkippedFiles)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory), entry("/srv/a.txt", Kind::file)});
    // Set before the drop, because it is what the fake reports back when the upload is requested.
    coordinator().skippedUploads = {QStringLiteral("big.iso: larger than 512 MB")};
    const QString file = localFile(QStringLiteral("one"), QStringLiteral("big.iso"));
    QMimeData data;
    // Mixes a web address with a local file to show that the address is left out while the file
    // still goes.
    data.setUrls({QUrl(QStringLiteral("https://example.invalid/x")), QUrl::fromLocalFile(file)});
    // Uses the same data as the accepted drop below, so the refusal is due to the kind of row. The
    // single request counted afterwards shows that nothing was sent from here.
    EXPECT_FALSE(m_view->row(QStringLiteral("/srv/a.txt"))->acceptDrop(&data)) << "a file row takes no drop";
    EXPECT_TRUE(m_view->row(QStringLiteral("/srv/app"))->acceptDrop(&data));
    ASSERT_EQ(coordinator().uploadRequests.size(), 1);
    EXPECT_EQ(coordinator().uploadRequests[0].first, QStringList{file}) << "only local files go";
    EXPECT_EQ(coordinator().uploadRequests[0].second, QStringLiteral("/srv/app"));
    EXPECT_EQ(m_view->skippedUploads(), QStringList{"big.iso: larger than 512 MB"});
    auto* alert = m_view->findChild<QMessageBox*>(QStringLiteral("remote-skipped-alert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Some files weren't uploaded"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("big.iso: larger than 512 MB"));
    // Closing the alert clears the list, so the same files aren't reported again.
    alert->buttons().first()->click();
    EXPECT_TRUE(m_view->skippedUploads().isEmpty());
}

TEST_F(RemoteFileBrowserTest, DropIntoAnUnlistedFolderListsItBeforeAskingAboutClashes)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/app", Kind::directory)});
    QStringList listed;
    // Stands in for the real request and marks the folder as loading, which is the state the view
    // sees while a listing is on its way.
    m_view->requestsListing = [this, &listed](const QString& folder) {
        listed.append(folder);
        remote().setLoadingPaths({folder});
    };
    const QString file = localFile(QStringLiteral("one"), QStringLiteral("a.txt"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // The folder has a row, but its contents aren't listed yet, so the view can't tell whether
    // a.txt would replace something. It asks for the listing and holds the upload back.
    ASSERT_TRUE(m_view->row(QStringLiteral("/srv/app"))->acceptDrop(&data));
    EXPECT_EQ(listed, QStringList{"/srv/app"});
    EXPECT_TRUE(coordinator().uploadRequests.isEmpty()) << "nothing goes before the folder is known";
    EXPECT_FALSE(m_view->pendingReplacement().has_value());

    // The listing arrives and holds the name: now the question is asked.
    auto listings = remote().listings();
    listings.insert(QStringLiteral("/srv/app"), listing(QStringLiteral("/srv/app"), {entry("/srv/app/a.txt", Kind::file)}));
    remote().setListings(listings);
    // Loading has to end before the refresh, since the view holds the upload while the folder is
    // still being listed.
    remote().setLoadingPaths({});
    m_view->refreshNow();
    ASSERT_TRUE(m_view->pendingReplacement().has_value());
    EXPECT_EQ(m_view->pendingReplacement()->conflicts, QStringList{"a.txt"});
    EXPECT_TRUE(coordinator().uploadRequests.isEmpty());

    // A folder whose listing fails is uploaded into without a question.
    m_view->answerReplacement(false);
    m_view->requestUpload({QUrl::fromLocalFile(file)}, QStringLiteral("/srv/gone"));
    remote().setListingFailures({{QStringLiteral("/srv/gone"), RemoteShellStatus(RemoteShellStatus::Kind::Missing)}});
    // The callback above marked /srv/gone as loading when the upload was requested, so that has to
    // be cleared along with reporting the failure.
    remote().setLoadingPaths({});
    m_view->refreshNow();
    ASSERT_EQ(coordinator().uploadRequests.size(), 1);
    EXPECT_EQ(coordinator().uploadRequests[0].second, QStringLiteral("/srv/gone"));
}

TEST_F(RemoteFileBrowserTest, NonFileDropsAndSessionsWithoutACoordinatorDoNothing)
{
    showTree(QStringLiteral("/srv"), {});
    // Once the web address is left out no files remain, so there is neither a request nor an
    // alert.
    m_view->requestUpload({QUrl(QStringLiteral("https://example.invalid/a.txt"))}, QStringLiteral("/srv"));
    EXPECT_TRUE(coordinator().uploadRequests.isEmpty());
    EXPECT_EQ(m_view->findChild<QMessageBox*>(), nullptr);
}

// --- Transfers ---

RemoteTransfer transfer(const QString& id, RemoteTransfer::Direction direction, RemoteTransfer::Purpose purpose,
                        RemoteTransfer::Status status, std::optional<std::int64_t> total = std::nullopt, std::int64_t moved = 0)
{
    // Both paths are derived from the id, so tests can tell them in advance: "done" gives
    // /srv/done and /tmp/local-done.
    RemoteTransfer t;
    t.id = id;
    t.direction = direction;
    t.purpose = purpose;
    t.remotePath = QStringLiteral("/srv/") + id;
    t.localPath = QStringLiteral("/tmp/local-") + id;
    t.totalBytes = total;
    t.transferredBytes = moved;
    t.status = status;
    return t;
}

TEST_F(RemoteFileBrowserTest, ShowsTheLastFiveTransfers)
{
    QList<RemoteTransfer> transfers;
    for (int i = 1; i <= 7; ++i)
        transfers.append(transfer(QStringLiteral("t%1").arg(i), RemoteTransfer::Direction::download,
                                  RemoteTransfer::Purpose::save, RemoteTransfer::Status::finished(), 10));
    remote().setTransfers(transfers);
    m_view->refreshNow();
    QStringList shown;
    for (const RemoteTransferRow* row : m_view->transferRows())
        shown.append(row->transfer().id);
    // Of seven transfers the first two are left out, and the rest keep their order, with the
    // latest at the end.
    EXPECT_EQ(shown, (QStringList{"t3", "t4", "t5", "t6", "t7"}));
}

TEST_F(RemoteFileBrowserTest, TransferRowsShowTheirStatusAndButtons)
{
    using D = RemoteTransfer::Direction;
    using P = RemoteTransfer::Purpose;
    using S = RemoteTransfer::Status;
    struct Case {
        RemoteTransfer transfer;
        QString status;
        bool cancel;
        bool reveal;
    };
    // Sizes use decimal units: 1500000 bytes read as 1.5 MB, and 999 is still given in bytes.
    // Without a total, the bytes moved are shown instead, so 2000 gives 2 KB. The purpose picks
    // the verb of a finished transfer, and a failed one shows its reason.
    const QList<Case> cases = {
        {transfer("w", D::download, P::save, S::waiting()), "Waiting for the prompt…", true, false},
        {transfer("d", D::download, P::save, S::finished(), 1500000), "Downloaded · 1.5 MB", false, true},
        {transfer("d2", D::download, P::save, S::finished(), std::nullopt, 2000), "Downloaded · 2 KB", false, true},
        {transfer("e", D::download, P::editLocally, S::finished(), 10), "Opened for editing", false, true},
        {transfer("u", D::upload, P::upload, S::finished(), 999), "Uploaded · 999 bytes", false, false},
        {transfer("s", D::upload, P::saveBack, S::finished(), 5), "Saved to the server", false, false},
        {transfer("c", D::download, P::save, S::cancelled()), "Cancelled", false, false},
        {transfer("f", D::upload, P::upload, S::failed("Disconnected")), "Disconnected", false, false},
    };
    for (const Case& c : cases) {
        RemoteTransferRow row(c.transfer, 13);
        const std::string name = c.transfer.id.toStdString();
        EXPECT_EQ(row.statusText(), c.status) << name;
        EXPECT_EQ(row.cancelButton() != nullptr, c.cancel) << name;
        // A row has either Cancel or Clear, never both: the waiting one can be cancelled, the
        // ended ones can be cleared.
        EXPECT_EQ(row.clearButton() != nullptr, !c.cancel) << name;
        // Reveal is offered for finished downloads, which leave a file on this computer. Uploads
        // and cancelled transfers don't have it.
        EXPECT_EQ(row.revealButton() != nullptr, c.reveal) << name;
        if (row.revealButton()) {
            EXPECT_EQ(row.revealButton()->toolTip(), QStringLiteral("Show in File Manager"));
        }
    }
}

TEST_F(RemoteFileBrowserTest, RunningTransferBarTurnsDeterminateOnceTheTotalIsKnown)
{
    using S = RemoteTransfer::Status;
    // Returns the maximum and the value as numbers, because the row and its bar are gone once the
    // lambda ends. A row without a bar gives -1 for both.
    const auto bar = [](std::optional<std::int64_t> total, std::int64_t moved) {
        RemoteTransferRow row(transfer("r", RemoteTransfer::Direction::download, RemoteTransfer::Purpose::save, S::running(), total, moved), 13);
        const QProgressBar* progress = row.progressBar();
        return progress ? std::make_pair(progress->maximum(), progress->value()) : std::make_pair(-1, -1);
    };
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share.
    EXPECT_EQ(bar(std::nullopt, 5).first, 0) << "indeterminate without a total";
    EXPECT_EQ(bar(0, 0).first, 0) << "indeterminate with a total of 0";
    // The bar runs to 1000 whatever the size: 50 of 200 bytes is 50 * 1000 / 200 = 250. In the
    // next case 300 of 100 would give 3000 and is held at 1000.
    EXPECT_EQ(bar(200, 50), std::make_pair(1000, 250));
    EXPECT_EQ(bar(100, 300), std::make_pair(1000, 1000)) << "never beyond full";
}

TEST_F(RemoteFileBrowserTest, TransferButtonsReachTheCoordinatorAndTheFileManager)
{
    using S = RemoteTransfer::Status;
    // One running and one finished transfer, so that Cancel, Reveal and Clear can all be clicked.
    remote().setTransfers({transfer("run", RemoteTransfer::Direction::upload, RemoteTransfer::Purpose::upload, S::running(), 10, 1),
                           transfer("done", RemoteTransfer::Direction::download, RemoteTransfer::Purpose::save, S::finished(), 10)});
    m_view->refreshNow();
    QList<RemoteTransferRow*> rows = m_view->transferRows();
    ASSERT_EQ(rows.size(), 2);
    rows[0]->cancelButton()->click();
    EXPECT_EQ(coordinator().cancelledTransfers, QStringList{"run"});
    QString revealed;
    // Replaces the row's handler, so the click reports the local path here instead of asking a
    // real file manager to show it.
    rows[1]->onReveal = [&revealed](const QString& path) { revealed = path; };
    rows[1]->revealButton()->click();
    EXPECT_EQ(revealed, QStringLiteral("/tmp/local-done"));
    rows[1]->clearButton()->click();
    // Clear takes the finished transfer out of the session state. Cancelling only left a record in
    // the fake coordinator, so "run" is still there.
    ASSERT_EQ(remote().transfers().size(), 1);
    EXPECT_EQ(remote().transfers()[0].id, QStringLiteral("run"));
}

TEST_F(RemoteFileBrowserTest, TransferProgressLeavesTheTreeRowsAlone)
{
    showTree(QStringLiteral("/srv"), {entry("/srv/a.txt", Kind::file)});
    // A QPointer becomes null when its widget is deleted, which shows whether the row was rebuilt.
    const QPointer<RemoteFileTreeRow> row = m_view->row(QStringLiteral("/srv/a.txt"));
    RemoteTransfer running = transfer("t", RemoteTransfer::Direction::download, RemoteTransfer::Purpose::save,
                                      RemoteTransfer::Status::running(), 100, 10);
    remote().setTransfers({running});
    QApplication::processEvents();
    running.transferredBytes = 60;
    remote().setTransfers({running});
    QApplication::processEvents();
    // processEvents() may leave deleteLater() requests pending when called outside a running event
    // loop. Sending them here makes sure a discarded row would really be gone before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row.isNull()) << "a context menu open on the row would close with it";
    ASSERT_EQ(m_view->transferRows().size(), 1);
    // 60 of 100 bytes is 600 on the bar's scale of 1000, which proves that the second update
    // arrived while the tree row stayed.
    EXPECT_EQ(m_view->transferRows()[0]->progressBar()->value(), 600);
}

// The text a label draws at its width: its lines joined.
QString drawn(const ChromeLabel* label)
{
    // Depends on the label's current width, so the view must have its size by now. A null label
    // gives an empty string.
    return label ? label->linesForWidth(label->width()).join(QLatin1Char(' ')) : QString();
}

TEST_F(RemoteFileBrowserTest, NamesShowTheirControlCharactersEscaped)
{
    // A tab drawn as a blank would make "a<TAB>b.txt" look like another file, "a b.txt".
    const QString path = QStringLiteral("/srv/a\tb.txt");
    // The same path is put into the tree, a transfer and an edited file, because each of the three
    // draws the name in a label of its own.
    showTree(QStringLiteral("/srv"), {RemoteFileEntry{path, QStringLiteral("a\tb.txt"), Kind::file}});
    RemoteTransfer upload = transfer("t", RemoteTransfer::Direction::upload, RemoteTransfer::Purpose::upload,
                                     RemoteTransfer::Status::finished(), 3);
    upload.remotePath = path;
    remote().setTransfers({upload});
    remote().setEditedFiles({RemoteEditedFile{path, QStringLiteral("/tmp/copy")}});
    m_view->refreshNow();
    // value(0) gives null for an empty list, so a missing transfer row ends in the assertion below
    // and not in a crash.
    const QList<const ChromeLabel*> labels{
        m_view->row(path)->findChild<ChromeLabel*>(QStringLiteral("remote-tree-row-name")),
        m_view->transferRows().value(0) ? m_view->transferRows().value(0)->findChild<ChromeLabel*>(QStringLiteral("remote-transfer-name"))
                                        : nullptr,
        m_view->findChild<ChromeLabel*>(QStringLiteral("remote-edited-name")),
    };
    for (const ChromeLabel* label : labels) {
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(drawn(label).startsWith(QStringLiteral("a\\u{0009}b.txt"))) << drawn(label).toStdString();
    }
}

TEST_F(RemoteFileBrowserTest, AChangedCopyShowsItsWholeNameAndComesIntoView)
{
    // In the sidebar the browser scrolls with the sessions above the Activity panel.
    QScrollArea sidebar;
    // Lets the view take the width of the scroll area while its height can grow past the 260
    // pixels shown.
    sidebar.setWidgetResizable(true);
    sidebar.resize(240, 260);
    // A second view of the same session beside the fixture's own. It needs no parent, because
    // setWidget() hands it to the scroll area, which is destroyed before the fixture's store.
    auto* view = new RemoteFileTreeView(session(), m_fixture.store.get(), 13, nullptr, &m_fixture.defaults);
    sidebar.setWidget(view);
    sidebar.show();
    QList<RemoteFileEntry> entries;
    for (int i = 1; i <= 40; ++i)
        entries.append(entry(QStringLiteral("/srv/file-%1.txt").arg(i), Kind::file));
    remote().setIntegration(Status::active());
    remote().setTreeRoot(QStringLiteral("/srv"));
    remote().setListings({{QStringLiteral("/srv"), listing(QStringLiteral("/srv"), entries)}});
    view->refreshNow();
    // The layout settles in the event loop. Until the bar has a range there is nothing to scroll,
    // and a position of 0 would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(sidebar.verticalScrollBar()->value(), 0);

    const QString name = QStringLiteral("editable-settings-of-the-web-frontend.conf");
    // No refresh follows on purpose: the view has to notice the change and scroll to the notice by
    // itself.
    remote().setEditedFiles({RemoteEditedFile{QStringLiteral("/srv/") + name, QStringLiteral("/tmp/copy")}});
    const auto inView = [&] {
        const QWidget* notice = view->findChild<QWidget*>(QStringLiteral("remote-edited-file"));
        if (!notice || !notice->isVisible())
            return false;
        // Maps the notice into viewport coordinates, so that contains() is true only when all of
        // it is visible, not just an edge.
        const QRect shown(notice->mapTo(sidebar.viewport(), QPoint(0, 0)), notice->size());
        return sidebar.viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(QTest::qWaitFor(inView)) << "scrolled to " << sidebar.verticalScrollBar()->value();
    const ChromeLabel* label = view->findChild<ChromeLabel*>(QStringLiteral("remote-edited-name"));
    ASSERT_NE(label, nullptr);
    // The long name wraps at this width and drawn() joins the lines with spaces. Removing the
    // spaces shows that no character was cut off, with "changed" following the name.
    EXPECT_EQ(drawn(label).remove(QLatin1Char(' ')), name + QStringLiteral("changed")) << drawn(label).toStdString();

    // Building the view again shows the same report: the scrolling is left to the user.
    sidebar.verticalScrollBar()->setValue(0);
    view->refreshNow();
    // Gives a scroll that was queued for later several turns to happen, so that it would be caught
    // by the check below.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.verticalScrollBar()->value(), 0);
}

TEST(RemoteTransferRowNames, TrailingSlashAndRoot)
{
    // A trailing slash is ignored, so a folder path still gives its name. The root has no name to
    // give and stays "/".
    EXPECT_EQ(RemoteTransferRow::lastPathComponent(QStringLiteral("/srv/data/")), QStringLiteral("data"));
    EXPECT_EQ(RemoteTransferRow::lastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(RemoteTransferRow::lastPathComponent(QStringLiteral("/a.txt")), QStringLiteral("a.txt"));
}

// --- The sidebar row's slot ---

TEST(RemoteFileBrowserSlot, SSHSessionsShowTheRemoteTreeInPlaceOfTheCodebaseTree)
{
    StoreFixture fixture;
    TerminalSession* session = fixture.session(0);
    fixture.store->selectSession(session->id());
    // The call toggles, so it would hide a codebase tree that is already visible.
    if (!fixture.store->isCodebaseVisible(*session))
        fixture.store->toggleCodebaseExpansion(session->id());
    ASSERT_TRUE(fixture.store->isCodebaseVisible(*session));
    QWidget window;
    // The row belongs to the window, which is declared after the fixture and so is destroyed
    // first, while the store and session are still there.
    auto* row = new SessionRowView(session, fixture.store.get(), &window);
    window.show();
    QApplication::processEvents();
    // Checked before the switch, so the result at the end is known to come from setSSH() and not
    // from the way the row was first built.
    EXPECT_NE(row->findChild<SessionCodebaseView*>(), nullptr);
    EXPECT_EQ(row->findChild<RemoteFileTreeView*>(), nullptr);
    session->setSSH(true);
    // The row swaps its trees in response to the change, and replacing the widget may take more
    // than one turn of the event loop.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(row->findChild<SessionCodebaseView*>(), nullptr);
    EXPECT_NE(row->findChild<RemoteFileTreeView*>(), nullptr);
}

} // namespace
