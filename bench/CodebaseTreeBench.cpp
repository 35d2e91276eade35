// The codebase tree on a large project: 10,000 folders (100 top-level folders of 100 folders
// each) holding 100,000 files (10 per inner folder), made once in a temporary folder.
//
//   BM_FirstLevel          listing the root level, what the tree needs to show anything
//   BM_InnerLevel          listing one inner folder (10 files)
//   BM_ChangeBatchLevels   10,000 changed paths turned into tree levels with their ancestors
//                          (on the monitor's thread)
//   BM_ChangeBatchMainThread  the main thread's part of that batch: taking over the
//                          gathered levels and picking the loaded ones (goal < 10 ms)
//   BM_InotifyBurst        10,000 files written under a watched root with the real inotify
//                          monitor; counters: monitor batches and deliveries to the tree
//                          (goal: one delivery)
#include "Platform/InotifyDirectoryMonitor.h"
#include "Platform/ManualClock.h"
#include "Services/FileTreeLoader.h"
#include "Services/FileTreeWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

void createFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// The project, made on first use.
const QString& project()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        for (int top = 0; top < 100; ++top) {
            for (int inner = 0; inner < 100; ++inner) {
                const QString folder = dir.path() + QStringLiteral("/top%1/inner%2").arg(top).arg(inner);
                QDir().mkpath(folder);
                for (int file = 0; file < 10; ++file)
                    createFile(folder + QStringLiteral("/file%1.txt").arg(file));
            }
        }
    }
    static const QString path = dir.path();
    return path;
}

// Runs the event loop for `ms` milliseconds, or until `done` holds.
template <typename Done>
void spin(int ms, Done done)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

static void BM_FirstLevel(benchmark::State& state)
{
    const FileTreeLoader loader;
    const QString root = project();
    for (auto _ : state) {
        const FileTreeLoader::Result result = loader.loadChildren(QString(), root, false);
        benchmark::DoNotOptimize(result.nodes.size());
    }
}
BENCHMARK(BM_FirstLevel)->Unit(benchmark::kMillisecond);

static void BM_InnerLevel(benchmark::State& state)
{
    const FileTreeLoader loader;
    const QString root = project();
    for (auto _ : state) {
        const FileTreeLoader::Result result = loader.loadChildren(QStringLiteral("top50/inner50"), root, false);
        benchmark::DoNotOptimize(result.nodes.size());
    }
}
BENCHMARK(BM_InnerLevel)->Unit(benchmark::kMicrosecond);

// Off the main thread: the monitor's batch of 10,000 paths turned into tree levels.
static void BM_ChangeBatchLevels(benchmark::State& state)
{
    const QString root = QStringLiteral("/project");
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths.append(root + QStringLiteral("/top%1/inner%2/file%3.txt").arg(i % 100).arg(i / 100).arg(i % 10));
    for (auto _ : state) {
        const auto affected = FileTreeWatcher::affectedRelativePaths(paths, 0, root);
        benchmark::DoNotOptimize(affected->size());
    }
}
BENCHMARK(BM_ChangeBatchLevels)->Unit(benchmark::kMillisecond);

// On the main thread: taking over the gathered levels that the monitor's thread merged (a
// shared copy), and picking the loaded levels out of the delivery (an expanded tree: the
// root, two top-level folders and one inner folder loaded).
static void BM_ChangeBatchMainThread(benchmark::State& state)
{
    const QString root = QStringLiteral("/project");
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths.append(root + QStringLiteral("/top%1/inner%2/file%3.txt").arg(i % 100).arg(i / 100).arg(i % 10));
    const QSet<QString> affected = *FileTreeWatcher::affectedRelativePaths(paths, 0, root);
    const QSet<QString> loaded{QString(), QStringLiteral("top1"), QStringLiteral("top2"), QStringLiteral("top1/inner3")};
    for (auto _ : state) {
        QSet<QString> pending = affected;
        QStringList levels;
        for (const QString& level : loaded) {
            if (pending.contains(level))
                levels.append(level);
        }
        benchmark::DoNotOptimize(levels.size());
    }
}
BENCHMARK(BM_ChangeBatchMainThread)->Unit(benchmark::kMillisecond);

static void BM_InotifyBurst(benchmark::State& state)
{
    const QString root = project() + QStringLiteral("/top7");
    int burst = 0;
    double batches = 0;
    double deliveries = 0;
    for (auto _ : state) {
        ManualClock clock;
        int delivered = 0;
        FileTreeWatcher watcher(root, [&](const QSet<QString>&) { ++delivered; }, &clock);
        QMutex mutex;
        int monitorBatches = 0;
        InotifyDirectoryMonitor counter(
            root,
            [&](const QStringList&, quint32) {
                QMutexLocker lock(&mutex);
                ++monitorBatches;
            },
            FileTreeWatcher::monitorLatency);
        watcher.start();
        counter.start();
        spin(30000, [&] { return counter.watchCount() == 101; });
        // Give the watcher's own walk the same chance to finish.
        spin(200, [] { return false; });
        for (int i = 0; i < 10000; ++i)
            createFile(root + QStringLiteral("/inner%1/burst%2-%3.txt").arg(i % 100).arg(burst).arg(i));
        ++burst;
        // Until the watcher has gathered the whole burst and no batch came for a second.
        int seen = -1;
        while (true) {
            spin(1000, [] { return false; });
            QMutexLocker lock(&mutex);
            if (monitorBatches == seen && monitorBatches > 0)
                break;
            seen = monitorBatches;
        }
        clock.advance(FileTreeWatcher::debounceInterval);
        batches += monitorBatches;
        deliveries += delivered;
        counter.stop();
        watcher.stop();
    }
    state.counters["batches"] = benchmark::Counter(batches, benchmark::Counter::kAvgIterations);
    state.counters["deliveries"] = benchmark::Counter(deliveries, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InotifyBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
