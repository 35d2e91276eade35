#include "support/StoreFixture.h"

#include "Models/SessionCodebaseState.h"
#include "Models/TerminalSession.h"
#include "Platform/FakeDirectoryMonitor.h"
#include "Platform/FakeFolderBookmarks.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/CodebaseTreeService.h"
#include "Services/GitService.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Codebase/CommitRowView.h"
#include "Views/Codebase/FileTreeRowView.h"
#include "Views/Codebase/GitCommitHistoryPopover.h"
#include "Views/Codebase/SessionCodebaseView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

using namespace std::chrono_literals;

namespace {

// A store over fake shells with a temporary project:
//   project/a/b, project/src/main.cpp, project/src/app, project/notes.txt, project/.git
class CodebaseViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        project = m_root.filePath(QStringLiteral("project"));
        for (const char* folder : {"a/b", "src/app", ".git"})
            QDir(project).mkpath(QLatin1String(folder));
        for (const char* file : {"src/main.cpp", "notes.txt"}) {
            QFile touched(project + QLatin1Char('/') + QLatin1String(file));
            ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
        }
        SessionStore::Options options = storeTestOptions(m_root.filePath(QStringLiteral("Quillora")), clock, defaults, ssh);
        options.codebaseTree.bookmarks = &bookmarks;
        options.codebaseTree.monitorFactory = FakeDirectoryMonitor::factory(&monitors);
        options.codebaseTree.folderPicker = [this](const QString& start, const QString& button, const QString&) {
            pickerCalls.append({start, button});
            return pickedFolder;
        };
        options.codebaseTree.backgroundRunner = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
        store = std::make_unique<SessionStore>(std::move(options));
        session = store->sessions().first();
        id = session->id();
        controller().onDirectoryChange(project);
        runListings();
    }

    FakeTerminalController& controller() { return *static_cast<FakeTerminalController*>(store->controller(id)); }
    SessionCodebaseState* state() { return store->codebaseState(id); }

    void runListings()
    {
        while (!pending.empty()) {
            std::function<void()> work = std::move(pending.front());
            pending.pop_front();
            work();
            QApplication::processEvents();
        }
    }

    std::unique_ptr<SessionCodebaseView> makePanel()
    {
        auto panel = std::make_unique<SessionCodebaseView>(session, store.get(), 12);
        panel->resize(260, 400);
        panel->show();
        runListings();
        panel->refreshNow();
        return panel;
    }

    static QStringList rowNames(const SessionCodebaseView& panel)
    {
        QStringList names;
        for (const FileTreeRowView* row : panel.rows())
            names.append(QString(row->level(), QLatin1Char(' ')) + row->node().name);
        return names;
    }

    FileTreeRowView makeRow(const FileTreeNode& node, FileTreeRowView::Marks marks = {})
    {
        return FileTreeRowView(store.get(), id, nullptr, node, 0, 12, marks);
    }

    QTemporaryDir m_root;
    QString project;
    ManualClock clock;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    SSHPreferences ssh{defaults};
    FakeFolderBookmarks bookmarks;
    QList<FakeDirectoryMonitor*> monitors;
    QList<QStringList> pickerCalls;
    std::optional<QString> pickedFolder;
    std::deque<std::function<void()>> pending;
    std::unique_ptr<SessionStore> store;
    TerminalSession* session = nullptr;
    QUuid id;
};

TEST_F(CodebaseViewsTest, DoubleClicksTypeACdAtAnIdlePromptAndQuotedPathsOtherwise)
{
    const FileTreeNode folder{"it's src", "it's src", "/Users/me/it's src", true};
    const FileTreeNode file{"a.txt", "a.txt", "/tmp/a.txt", false};
    const FileTreeNode hostile{"x", "x\x1b[31m", QStringLiteral("/tmp/x\x1b[31m"), false};
    struct Case {
        const char* what;
        FileTreeNode node;
        bool atPrompt;
        QByteArray typed;
    };
    const Case cases[] = {
        {"a folder at the idle prompt", folder, true, "cd -- '/Users/me/it'\\''s src'\n"},
        {"a folder while a command runs", folder, false, "'/Users/me/it'\\''s src'"},
        {"a file", file, true, "'/tmp/a.txt'"},
        {"a name with an escape character", hostile, true, "$'/tmp/x\\033[31m'"},
    };
    for (const Case& c : cases) {
        controller().typed.clear();
        if (c.atPrompt)
            controller().onLocalPrompt(0);
        else
            controller().onCommandExecuted(QStringLiteral("sleep 10"));
        FileTreeRowView row = makeRow(c.node);
        row.handleDoubleClick();
        EXPECT_EQ(controller().typed, c.typed) << c.what;
    }
}

TEST_F(CodebaseViewsTest, TheContextMenuOffersTheRowsActionsAndCopiesTheBarePath)
{
    FileTreeRowView folder = makeRow({"src", "src", project + "/src", true});
    QStringList titles;
    std::unique_ptr<QMenu> menu(folder.makeContextMenu(nullptr));
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"Open in Terminal", "-", "Reveal in File Manager", "Copy Path"}));
    EXPECT_EQ(folder.toolTip(), QStringLiteral("Double-click to cd the terminal here"));

    FileTreeRowView file = makeRow({"it's.txt", "it's.txt", "/tmp/it's.txt", false});
    std::unique_ptr<QMenu> fileMenu(file.makeContextMenu(nullptr));
    EXPECT_EQ(fileMenu->actions().first()->text(), QStringLiteral("Insert Path"));
    EXPECT_EQ(file.toolTip(), QStringLiteral("Double-click to insert this path"));
    file.copyPath();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/tmp/it's.txt"));

    // Dragged out, the row is its file URL.
    std::unique_ptr<QMimeData> drag(file.makeDragData());
    EXPECT_EQ(drag->data(QStringLiteral("text/uri-list")).trimmed(), QByteArray("file:///tmp/it's.txt"));
}

TEST_F(CodebaseViewsTest, AClickSelectsAFileAndOpensAFolderWithoutMovingTheSelection)
{
    FileTreeRowView file = makeRow({"notes.txt", "notes.txt", project + "/notes.txt", false});
    file.handleTap();
    EXPECT_EQ(state()->selectedRelativePath(), QStringLiteral("notes.txt"));
    FileTreeRowView folder = makeRow({"a", "a", project + "/a", true});
    folder.handleTap();
    EXPECT_TRUE(store->codebaseTree()->isDirectoryExpanded(QStringLiteral("a"), id));
    EXPECT_EQ(state()->selectedRelativePath(), QStringLiteral("notes.txt"));
}

TEST_F(CodebaseViewsTest, TheBackgroundShowsSelectionThenCurrentFolderThenAncestorFolders)
{
    const ChromePalette& chrome = ChromePalette::current();
    const FileTreeNode folder{"a", "a", project + "/a", true};
    const FileTreeNode file{"f", "f", project + "/f", false};
    EXPECT_EQ(makeRow(file, {.isSelected = true, .isCurrentDirectory = true}).backgroundFill(), chrome.fileSelectionFill());
    EXPECT_EQ(makeRow(folder, {.isCurrentDirectory = true, .isCurrentDirectoryAncestor = true}).backgroundFill(),
              chrome.currentDirectoryFill());
    EXPECT_EQ(makeRow(folder, {.isCurrentDirectoryAncestor = true}).backgroundFill(), chrome.currentDirectoryAncestorFill());
    EXPECT_EQ(makeRow(file, {.isCurrentDirectoryAncestor = true}).backgroundFill().alpha(), 0);
}

TEST_F(CodebaseViewsTest, PinningTheTreesFolderHidesThePinButton)
{
    auto panel = makePanel();
    QWidget* pin = panel->findChild<QWidget*>(QStringLiteral("codebase-pin-button"));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Attach the current folder so this tree stays pinned to the session"));

    // "Pin" starts the folder dialog at the tree's folder and pins the answer.
    pickedFolder = project;
    QMetaObject::invokeMethod(pin, "click");
    ASSERT_EQ(pickerCalls.size(), 1);
    EXPECT_EQ(pickerCalls.first(), (QStringList{project, "Attach"}));
    runListings();
    panel->refreshNow();
    EXPECT_EQ(session->codebaseRoot()->path, project);
    EXPECT_FALSE(pin->isVisible());
}

TEST_F(CodebaseViewsTest, ThePanelShowsThePinnedTreeWithTheCurrentFolderAndItsAncestorsMarked)
{
    store->codebaseTree()->attachCodebaseRoot(project, id, true);
    controller().onDirectoryChange(project + QStringLiteral("/src/app"));
    store->codebaseTree()->toggleDirectoryNode(QStringLiteral("src"), id);
    runListings();
    auto panel = makePanel();
    EXPECT_EQ(rowNames(*panel), (QStringList{"a", "src", " app", " main.cpp", "notes.txt"}));
    ASSERT_NE(panel->row(QStringLiteral("src")), nullptr);
    EXPECT_TRUE(panel->row(QStringLiteral("src"))->marks().isCurrentDirectoryAncestor);
    EXPECT_TRUE(panel->row(QStringLiteral("src/app"))->marks().isCurrentDirectory);
    EXPECT_FALSE(panel->row(QStringLiteral("a"))->marks().isCurrentDirectoryAncestor);
    // The root holds ".git": the header offers the history.
    EXPECT_EQ(panel->rootHasGitRepo(), true);
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("codebase-git-history-button")), nullptr);
    // Showing a restored pinned tree watches it.
    EXPECT_NE(store->codebaseTree()->watcher(id), nullptr);
}

TEST_F(CodebaseViewsTest, ALevelBeingListedAgainKeepsItsRowsAndANewLevelShowsASpinner)
{
    store->codebaseTree()->toggleDirectoryNode(QStringLiteral("a"), id);
    auto panel = makePanel();
    EXPECT_EQ(rowNames(*panel), (QStringList{"a", " b", "src", "notes.txt"}));

    store->codebaseTree()->handleCodebaseChanges(id, {QString(), QStringLiteral("a")});
    panel->refreshNow();
    EXPECT_EQ(rowNames(*panel), (QStringList{"a", " b", "src", "notes.txt"}));
    runListings();

    store->codebaseTree()->toggleDirectoryNode(QStringLiteral("src"), id);
    panel->refreshNow();
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("codebase-level-loading")), nullptr);
    runListings();
    panel->refreshNow();
    EXPECT_EQ(rowNames(*panel), (QStringList{"a", " b", "src", " app", " main.cpp", "notes.txt"}));
}

TEST_F(CodebaseViewsTest, AFolderAtLevelThirtyTwoOpensButListsNothing)
{
    QString path;
    for (int level = 0; level <= 33; ++level)
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + QStringLiteral("d%1").arg(level);
    QDir(project).mkpath(path);
    QSet<QString> expanded;
    QString prefix;
    for (int level = 0; level <= 33; ++level) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + QStringLiteral("d%1").arg(level);
        expanded.insert(prefix);
    }
    session->setExpandedCodebaseRelativePaths(expanded);
    store->resetCodebaseState(id);
    auto panel = makePanel();
    for (int round = 0; round < 40 && !pending.empty(); ++round) {
        runListings();
        panel->refreshNow();
    }
    const QList<FileTreeRowView*> rows = panel->rows();
    int deepest = -1;
    for (const FileTreeRowView* row : rows)
        deepest = std::max(deepest, row->level());
    EXPECT_EQ(deepest, 32);
    EXPECT_FALSE(state()->isLoaded(prefix.section('/', 0, 32)));
}

TEST_F(CodebaseViewsTest, APinnedFolderThatIsGoneShowsOnlyTheReauthorizePrompt)
{
    pickedFolder = project + QStringLiteral("/a");
    store->codebaseTree()->attachCodebaseRoot(*pickedFolder, id, true);
    runListings();
    bookmarks.unresolvable.insert(*pickedFolder);
    QDir(*pickedFolder).removeRecursively();
    auto panel = makePanel();
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("codebase-root-name"))->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget*> prompts = panel->findChildren<QWidget*>(QStringLiteral("codebase-reauthorize-prompt"));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first()->isVisibleTo(panel.get()));
}

TEST_F(CodebaseViewsTest, ThePopoverFollowsItsService)
{
    GitService service(&clock);
    QWidget window;
    window.resize(800, 600);
    GitCommitHistoryPopover popover(&service, &window, &clock);
    EXPECT_EQ(popover.page(), GitCommitHistoryPopover::Page::empty);

    // A folder without git history: an error after loading.
    QTemporaryDir plain;
    service.showCommits(plain.path());
    EXPECT_EQ(popover.page(), GitCommitHistoryPopover::Page::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isFetching(); }, 30000));
    EXPECT_EQ(popover.page(), GitCommitHistoryPopover::Page::error);
}

TEST_F(CodebaseViewsTest, CopyingAHashConfirmsItForOneAndAHalfSecondsPerClick)
{
    CommitRowView row(GitCommit{"0123456789abcdef", "0123456", "Ada", "a@b", "now", "Subject"}, false, &clock);
    row.copyHash();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0123456"));
    EXPECT_TRUE(row.justCopied());
    clock.advance(1000ms);
    row.copyHash();
    clock.advance(500ms);
    // The first click's reset ends the second confirmation early.
    EXPECT_FALSE(row.justCopied());
}

} // namespace

#include "Views/Sidebar/SessionRowView.h"

namespace {

TEST_F(CodebaseViewsTest, TheSessionRowShowsThePanelWhileTheLocalSessionIsSelectedAndExpanded)
{
    SessionRowView row(session, store.get());
    row.setSidebarFontSize(12);
    const auto panel = [&] { return row.findChild<SessionCodebaseView*>(); };
    ASSERT_NE(panel(), nullptr);

    store->toggleCodebaseExpansion(id);
    EXPECT_EQ(panel(), nullptr);
    store->toggleCodebaseExpansion(id);
    ASSERT_NE(panel(), nullptr);

    // Another session selected: the tree goes with the selection.
    store->createSession();
    EXPECT_EQ(panel(), nullptr);
    store->selectSession(id);
    ASSERT_NE(panel(), nullptr);

    // A new font size builds the panel again; a remote session shows no local tree.
    QPointer<SessionCodebaseView> before = panel();
    row.setSidebarFontSize(16);
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(panel(), nullptr);
    session->setSSH(true);
    EXPECT_EQ(panel(), nullptr);
}

} // namespace
