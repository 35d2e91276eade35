#include "support/StoreFixture.h"

#include "Models/SessionCodebaseState.h"
#include "Models/TerminalSession.h"
#include "Platform/FakeDirectoryMonitor.h"
#include "Platform/FakeFolderBookmarks.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/CodebaseTreeService.h"
#include "Services/FileTreeWatcher.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionPersistence.h"
#include "Services/SessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

using namespace std::chrono_literals;

namespace {

using Paths = QSet<QString>;

QStringList names(const QList<FileTreeNode>& nodes)
{
    QStringList result;
    for (const FileTreeNode& node : nodes)
        result.append(node.name);
    return result;
}

// A store whose tree listings wait until the test runs them, with fake folder monitors and
// bookmarks, over a temporary project:
//   project/a/b/deep.txt, project/a/x.txt, project/src/main.cpp, project/README
class CodebaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        project = m_root.filePath(QStringLiteral("project"));
        QDir(project).mkpath(QStringLiteral("a/b"));
        QDir(project).mkpath(QStringLiteral("src"));
        for (const char* file : {"a/b/deep.txt", "a/x.txt", "src/main.cpp", "README"})
            touch(project + QLatin1Char('/') + QLatin1String(file));

        SessionStore::Options options = storeTestOptions(m_root.filePath(QStringLiteral("Quillora")), clock, defaults, ssh);
        options.codebaseTree.bookmarks = &bookmarks;
        options.codebaseTree.monitorFactory = FakeDirectoryMonitor::factory(&monitors);
        options.codebaseTree.folderPicker = [this](const QString& start, const QString& button, const QString& message) {
            pickerCalls.append(QStringList{start, button, message});
            return pickedFolder;
        };
        options.codebaseTree.backgroundRunner = [this](std::function<void()> work) { pending.push_back(std::move(work)); };
        store = std::make_unique<SessionStore>(std::move(options));
        session = store->sessions().first();
        id = session->id();
    }

    void TearDown() override { qunsetenv("APP_SANDBOX_CONTAINER_ID"); }

    static void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Runs the waiting listings and applies their results.
    void runListings()
    {
        while (!pending.empty()) {
            std::function<void()> work = std::move(pending.front());
            pending.pop_front();
            work();
            QCoreApplication::processEvents();
        }
    }

    SessionCodebaseState* state() { return store->codebaseState(id); }
    CodebaseTreeService* tree() { return store->codebaseTree(); }

    void pinProject()
    {
        tree()->attachCodebaseRoot(project + QStringLiteral("/src/../."), id, true);
        runListings();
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

TEST(CodebaseRelativePathsTest, StoredExpandedFoldersAreSanitised)
{
    EXPECT_EQ(SessionStore::sanitizedExpandedRelativePaths({"", "/etc", "src", "src/../..", "a//b", "src"}),
              (Paths{"src", "a//b"}));
}

TEST_F(CodebaseFixture, PinningStoresTheStandardisedFolderAndShowsLoadsAndWatchesIt)
{
    session->setExpandedCodebaseRelativePaths({QStringLiteral("old")});
    pinProject();
    ASSERT_TRUE(session->codebaseRoot());
    EXPECT_EQ(session->codebaseRoot()->path, project);
    EXPECT_EQ(session->codebaseRoot()->bookmarkData, FakeFolderBookmarks::bookmarkFor(project));
    EXPECT_TRUE(session->prefersCodebaseExpanded());
    EXPECT_TRUE(session->expandedCodebaseRelativePaths().isEmpty());
    EXPECT_EQ(names(state()->children(QString())), (QStringList{"a", "src", "README"}));
    ASSERT_NE(tree()->watcher(id), nullptr);
    EXPECT_EQ(tree()->watcher(id)->rootPath(), project);
    ASSERT_EQ(monitors.size(), 1);
    EXPECT_TRUE(monitors.first()->isRunning());
    // Saved at once.
    const auto saved = SessionPersistence::load(store->sessionsFilePath(), clock.now());
    ASSERT_EQ(saved.snapshot.sessions.size(), 1);
    EXPECT_EQ(saved.snapshot.sessions.first().codebaseRoot()->path, project);
}

TEST_F(CodebaseFixture, ALevelIsListedOnceWhileItsListingRuns)
{
    pinProject();
    tree()->loadCodebaseChildrenIfNeeded(id, QStringLiteral("a"));
    tree()->loadCodebaseChildrenIfNeeded(id, QStringLiteral("a"));
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_TRUE(state()->isLoading(QStringLiteral("a")));
    runListings();
    EXPECT_FALSE(state()->isLoading(QStringLiteral("a")));
    tree()->loadCodebaseChildrenIfNeeded(id, QStringLiteral("a"));
    EXPECT_TRUE(pending.empty());
}

TEST_F(CodebaseFixture, AFailedLevelShowsItsErrorUntilItIsScheduledAgain)
{
    pinProject();
    tree()->toggleDirectoryNode(QStringLiteral("README"), id);
    runListings();
    EXPECT_EQ(state()->error(QStringLiteral("README")), QStringLiteral("Unable to load folder"));
    // Folding and unfolding lists it again; the text goes while it loads.
    tree()->toggleDirectoryNode(QStringLiteral("README"), id);
    EXPECT_FALSE(tree()->isDirectoryExpanded(QStringLiteral("README"), id));
    state()->removeChildren(QStringLiteral("README"));
    tree()->toggleDirectoryNode(QStringLiteral("README"), id);
    EXPECT_FALSE(state()->error(QStringLiteral("README")));
    EXPECT_TRUE(state()->isLoading(QStringLiteral("README")));

    // A path that climbs out of the root is refused with the same text.
    tree()->toggleDirectoryNode(QStringLiteral("src/../.."), id);
    runListings();
    EXPECT_EQ(state()->error(QStringLiteral("src/../..")), QStringLiteral("Unable to load folder"));
}

TEST_F(CodebaseFixture, AChangeReloadsEveryLoadedLevelUpToTheRootKeepingTheirEntriesMeanwhile)
{
    pinProject();
    tree()->toggleDirectoryNode(QStringLiteral("a"), id);
    tree()->toggleDirectoryNode(QStringLiteral("a/b"), id);
    runListings();
    // Folded away, still loaded.
    tree()->toggleDirectoryNode(QStringLiteral("a"), id);
    ASSERT_TRUE(state()->isLoaded(QStringLiteral("a/b")));

    touch(project + QStringLiteral("/a/b/new.txt"));
    monitors.first()->deliver({project + QStringLiteral("/a/b/new.txt"), project + QStringLiteral("/other/x")});
    QCoreApplication::processEvents();
    clock.advance(FileTreeWatcher::debounceInterval);
    EXPECT_EQ(pending.size(), 1u);
    for (const QString& level : {QString(), QStringLiteral("a"), QStringLiteral("a/b")}) {
        EXPECT_TRUE(state()->isLoading(level)) << qPrintable(level);
        EXPECT_TRUE(state()->isLoaded(level)) << "entries stay on screen: " << qPrintable(level);
    }
    runListings();
    EXPECT_EQ(names(state()->children(QStringLiteral("a/b"))), (QStringList{"deep.txt", "new.txt"}));
    EXPECT_TRUE(state()->loadingRelativePaths().isEmpty());
}

TEST_F(CodebaseFixture, AChangeDuringARunningListingListsTheLevelAgainAfterIt)
{
    pinProject();
    tree()->toggleDirectoryNode(QStringLiteral("src"), id);
    ASSERT_EQ(pending.size(), 1u);
    // The listing runs (and sees the folder as it was) before the change lands.
    std::function<void()> running = std::move(pending.front());
    pending.pop_front();
    running();
    touch(project + QStringLiteral("/src/added.cpp"));
    tree()->handleCodebaseChanges(id, {QStringLiteral("src/added.cpp"), QStringLiteral("src"), QString()});
    QCoreApplication::processEvents();
    EXPECT_EQ(names(state()->children(QStringLiteral("src"))), (QStringList{"main.cpp"}));
    runListings();
    EXPECT_EQ(names(state()->children(QStringLiteral("src"))), (QStringList{"added.cpp", "main.cpp"}));
}

TEST_F(CodebaseFixture, ACollapsedTreeIgnoresChangesAndIsNotWatched)
{
    pinProject();
    store->toggleCodebaseExpansion(id);
    EXPECT_FALSE(session->prefersCodebaseExpanded());
    EXPECT_EQ(tree()->watcher(id), nullptr);
    tree()->handleCodebaseChanges(id, {QString()});
    EXPECT_TRUE(pending.empty());
    // Expanding again shows the cached tree at once and watches again.
    store->toggleCodebaseExpansion(id);
    EXPECT_TRUE(pending.empty());
    EXPECT_NE(tree()->watcher(id), nullptr);
}

TEST_F(CodebaseFixture, TheHighlightFollowsTheShellsFolderInsideTheRoot)
{
    pinProject();
    struct Case {
        QString directory;
        std::optional<QString> highlight;
    };
    const Case cases[] = {
        {project, QString()},
        {project + QStringLiteral("/a/b"), QStringLiteral("a/b")},
        {m_root.path(), std::nullopt},
    };
    auto& controller = *static_cast<FakeTerminalController*>(store->controller(id));
    for (const Case& c : cases) {
        controller.onDirectoryChange(c.directory);
        EXPECT_EQ(state()->currentDirectoryRelativePath(), c.highlight) << qPrintable(c.directory);
    }
    session->setSSH(true);
    tree()->refreshCurrentDirectoryHighlight(id);
    EXPECT_EQ(state()->currentDirectoryRelativePath(), std::nullopt);
}

TEST_F(CodebaseFixture, WithoutAPinnedFolderTheTreeFollowsTheWorkingFolderUnwatched)
{
    auto& controller = *static_cast<FakeTerminalController*>(store->controller(id));
    controller.onDirectoryChange(project);
    runListings();
    EXPECT_EQ(names(state()->children(QString())), (QStringList{"a", "src", "README"}));
    EXPECT_EQ(state()->currentDirectoryRelativePath(), QString());
    EXPECT_EQ(tree()->watcher(id), nullptr);

    tree()->toggleDirectoryNode(QStringLiteral("a"), id);
    runListings();
    SessionCodebaseState* before = state();
    controller.onDirectoryChange(project + QStringLiteral("/src"));
    EXPECT_NE(state(), before);
    EXPECT_TRUE(session->expandedCodebaseRelativePaths().isEmpty());
    runListings();
    EXPECT_EQ(names(state()->children(QString())), (QStringList{"main.cpp"}));
}

TEST_F(CodebaseFixture, AListingThatEndsAfterAResetChangesOnlyTheOldState)
{
    pinProject();
    tree()->toggleDirectoryNode(QStringLiteral("a"), id);
    QPointer<SessionCodebaseState> old = state();
    store->resetCodebaseState(id);
    runListings();
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(state()->isLoaded(QStringLiteral("a")));
}

TEST_F(CodebaseFixture, InTheSandboxALostFolderAsksForReauthorizationAndPickingAnotherPinsIt)
{
    pinProject();
    qputenv("APP_SANDBOX_CONTAINER_ID", "test");
    bookmarks.unresolvable.insert(project);
    tree()->warmCodebaseRootScopes();
    EXPECT_TRUE(state()->needsCodebaseRootReauthorization());

    const QString other = project + QStringLiteral("/src");
    pickedFolder = other;
    tree()->reauthorizeCodebaseRoot(id);
    ASSERT_EQ(pickerCalls.size(), 1);
    EXPECT_EQ(pickerCalls.first(), (QStringList{project, "Authorize", CodebaseTreeService::reauthorizeMessage}));
    EXPECT_EQ(session->codebaseRoot()->path, other);
    EXPECT_FALSE(state()->needsCodebaseRootReauthorization());

    // Outside the sandbox a bookmark that no longer resolves falls back to the stored path.
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    bookmarks.unresolvable.insert(other);
    EXPECT_EQ(tree()->resolvedCodebaseRootPath(*session), other);
}

TEST_F(CodebaseFixture, AStaleBookmarkIsRenewedAndSavedOnFirstUse)
{
    pinProject();
    bookmarks.stale.insert(project);
    const int made = bookmarks.createCount;
    EXPECT_EQ(tree()->resolvedCodebaseRootPath(*session), project);
    EXPECT_EQ(bookmarks.createCount, made + 1);
    EXPECT_TRUE(bookmarks.accessing.isEmpty());

    // In the sandbox a renewal that fails keeps the old bookmark and asks for the folder again.
    qputenv("APP_SANDBOX_CONTAINER_ID", "test");
    bookmarks.failingCreate.insert(project);
    const auto before = session->codebaseRoot();
    EXPECT_EQ(tree()->resolvedCodebaseRootPath(*session), project);
    EXPECT_EQ(session->codebaseRoot(), before);
    EXPECT_TRUE(state()->needsCodebaseRootReauthorization());
}

} // namespace
