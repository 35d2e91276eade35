#include "Platform/FakeDirectoryMonitor.h"
#include "Platform/InotifyDirectoryMonitor.h"
#include "Platform/ManualClock.h"
#include "Services/FileTreeWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Paths = QSet<QString>;

TEST(FileTreeWatcherPaths, EventPathsBecomeRelativePathsWithTheirAncestors)
{
    struct Case {
        const char* what;
        QStringList events;
        quint32 flags;
        QString root;
        std::optional<Paths> expected;
    };
    const Case cases[] = {
        {"a file two levels down", {"/r/a/b.txt"}, 0, "/r", Paths{"a/b.txt", "a", ""}},
        {"the root itself", {"/r"}, 0, "/r", Paths{""}},
        {"outside the root", {"/other/x", "/rx/y"}, 0, "/r", std::nullopt},
        {"mixed", {"/other/x", "/r/c.txt"}, 0, "/r", Paths{"c.txt", ""}},
        {"events were lost", {"/other/x"}, DirectoryMonitor::mustScanSubDirs, "/r", Paths{""}},
        {"the root moved", {}, DirectoryMonitor::rootChanged, "/r", Paths{""}},
        {"a root with a trailing slash", {"/r/a"}, 0, "/r/", Paths{"a", ""}},
        {"the root is /", {"/etc/hosts"}, 0, "/", Paths{"etc/hosts", "etc", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTreeWatcher::affectedRelativePaths(c.events, c.flags, c.root), c.expected) << c.what;
}

class FileTreeWatcherTest : public ::testing::Test {
protected:
    FileTreeWatcher& makeWatcher()
    {
        watcher = std::make_unique<FileTreeWatcher>(
            QStringLiteral("/r"), [this](const Paths& paths) { deliveries.append(paths); }, &clock,
            FakeDirectoryMonitor::factory(&monitors));
        return *watcher;
    }

    // The monitor's batch, hopped to the main thread as the real one does.
    void deliver(const QStringList& paths, quint32 flags = 0)
    {
        ASSERT_EQ(monitors.size(), 1);
        monitors.first()->deliver(paths, flags);
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    QList<FakeDirectoryMonitor*> monitors;
    std::unique_ptr<FileTreeWatcher> watcher;
    QList<Paths> deliveries;
};

TEST_F(FileTreeWatcherTest, ABurstIsDeliveredOnceHalfASecondAfterItsLastBatch)
{
    makeWatcher().start();
    EXPECT_EQ(monitors.first()->latency(), 0.25);
    deliver({"/r/a/x.txt"});
    clock.advance(400ms);
    deliver({"/r/a/y.txt"});
    clock.advance(499ms);
    EXPECT_TRUE(deliveries.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries.first(), (Paths{"a/x.txt", "a/y.txt", "a", ""}));

    // Paths outside the root schedule nothing.
    deliver({"/elsewhere/z"});
    clock.advance(2s);
    EXPECT_EQ(deliveries.size(), 1);
}

TEST_F(FileTreeWatcherTest, EachDeliveryCarriesEveryPathSeenSinceTheStart)
{
    makeWatcher().start();
    deliver({"/r/a/x.txt"});
    clock.advance(500ms);
    deliver({"/r/c.txt"});
    clock.advance(500ms);
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries.at(1), (Paths{"c.txt", "", "a/x.txt", "a"}));
}

TEST_F(FileTreeWatcherTest, StoppingDropsThePendingDeliveryAndTheGatheredPaths)
{
    makeWatcher().start();
    deliver({"/r/a/x.txt"});
    watcher->stop();
    EXPECT_FALSE(monitors.first()->isRunning());
    clock.advance(2s);
    EXPECT_TRUE(deliveries.isEmpty());
    EXPECT_TRUE(watcher->pendingPaths().isEmpty());

    // A batch posted by the monitor before the stop lands after it: it is dropped too.
    watcher->start();
    monitors.first()->deliver({"/r/late.txt"});
    watcher->stop();
    watcher->start();
    QCoreApplication::processEvents();
    clock.advance(2s);
    EXPECT_TRUE(deliveries.isEmpty());
}

TEST_F(FileTreeWatcherTest, DestroyingTheWatcherStopsItsMonitor)
{
    makeWatcher().start();
    deliver({"/r/a"});
    watcher.reset();
    EXPECT_TRUE(monitors.isEmpty());
    clock.advance(2s);
    EXPECT_TRUE(deliveries.isEmpty());
}

// The real monitor on a temporary folder.
class InotifyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir;
};

void write(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST_F(InotifyTest, WritingAFileUnderAWatchedRootDeliversItWithItsAncestorsOnce)
{
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("a"));
    ManualClock clock;
    QList<Paths> deliveries;
    FileTreeWatcher watcher(root, [&](const Paths& paths) { deliveries.append(paths); }, &clock);
    watcher.start();
    // The monitor walks the tree on its own thread: write until it has seen the write.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            write(root + QStringLiteral("/a/b.txt"));
            return watcher.isDeliveryPending();
        },
        10000));
    clock.advance(499ms);
    EXPECT_TRUE(deliveries.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries.first(), (Paths{"a/b.txt", "a", ""}));
}

TEST_F(InotifyTest, NewSubFoldersAreWatchedAndLinksAreNotFollowed)
{
    const QString root = m_dir.path();
    QTemporaryDir outside;
    QMutex mutex;
    QStringList seen;
    InotifyDirectoryMonitor monitor(
        root,
        [&](const QStringList& paths, quint32) {
            QMutexLocker lock(&mutex);
            seen.append(paths);
        },
        0.01);
    ASSERT_EQ(QFile::link(outside.path(), root + QStringLiteral("/link")), true);
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.watchCount() == 1; }, 60000));

    // Starting again replaces the running watch: one thread, the same watches.
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.watchCount() == 1; }, 60000));
    EXPECT_TRUE(monitor.isRunning());

    QDir(root).mkpath(QStringLiteral("new"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.watchCount() == 2; }, 60000));
    write(root + QStringLiteral("/new/inside.txt"));
    write(outside.path() + QStringLiteral("/through-link.txt"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker lock(&mutex);
            return seen.contains(root + QStringLiteral("/new/inside.txt"));
        },
        10000));
    monitor.stop();
    EXPECT_FALSE(seen.contains(root + QStringLiteral("/link/through-link.txt")));
}

TEST_F(InotifyTest, TooManyFoldersAskForARescanAndRemovingTheRootSaysSo)
{
    const QString root = m_dir.path() + QStringLiteral("/root");
    for (int i = 0; i < 4; ++i)
        QDir(root).mkpath(QStringLiteral("d%1").arg(i));
    QMutex mutex;
    quint32 flags = 0;
    InotifyDirectoryMonitor monitor(
        root,
        [&](const QStringList&, quint32 batchFlags) {
            QMutexLocker lock(&mutex);
            flags |= batchFlags;
        },
        0.01, 2);
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker lock(&mutex);
            return (flags & DirectoryMonitor::mustScanSubDirs) != 0;
        },
        10000));
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker lock(&mutex);
            return (flags & DirectoryMonitor::rootChanged) != 0;
        },
        10000));
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

} // namespace
