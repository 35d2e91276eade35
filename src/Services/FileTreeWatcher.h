#pragma once

#include "Platform/DirectoryMonitor.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

// Watches an expanded codebase tree for changes on disk and tells its owner which tree levels
// to list again.
//
// The monitor's batches become relative paths of the tree, each with all its ancestors and the
// root level ("" ): writing a/b.txt gives a/b.txt, a and "". They gather in pendingPaths() and
// are delivered 0.5 s after the last batch that gave any, on the main thread. A delivery
// carries every path gathered since the watcher started, not only the new ones; only stop()
// forgets them. stop() also drops a delivery that is waiting; destroying the watcher stops it.
//
// Main thread only; the debounce runs on the given Clock.
class FileTreeWatcher final : public QObject {
    Q_OBJECT

public:
    using OnChange = std::function<void(const QSet<QString>& affectedPaths)>;

    static constexpr std::chrono::milliseconds debounceInterval{500};
    static constexpr double monitorLatency = 0.25;

    // `monitorFactory` makes the folder's monitor (the inotify one when empty); `clock` runs
    // the debounce (the system clock when null).
    FileTreeWatcher(QString rootPath, OnChange onChange, Clock* clock = nullptr,
                    DirectoryMonitor::Factory monitorFactory = {}, QObject* parent = nullptr);
    ~FileTreeWatcher() override;

    void start();
    void stop();

    QString rootPath() const { return m_rootPath; }
    QSet<QString> pendingPaths() const { return m_pendingPaths; }
    bool isDeliveryPending() const;

    // Event paths and flags to relative paths of the tree: only the root level when the
    // flags say events were lost or the root itself changed; else each path inside the root
    // with its ancestors. Absent when nothing lies inside the root. A root of "/" holds every
    // absolute path.
    static std::optional<QSet<QString>> affectedRelativePaths(const QStringList& eventPaths, quint32 eventFlags,
                                                              const QString& rootPath);
    // `relativePath` with every ancestor and the root level.
    static QSet<QString> ancestorPaths(const QString& relativePath);

private:
    // `gathered`: every level gathered since the start, as the monitor's thread merged them.
    void receive(const QSet<QString>& gathered, quint64 generation);
    void scheduleDebouncedOnChange();

    QString m_rootPath;
    OnChange m_onChange;
    Clock* m_clock;
    std::unique_ptr<DirectoryMonitor> m_monitor;
    std::unique_ptr<ClockTimer> m_debounce;
    QSet<QString> m_pendingPaths;
    // The levels gathered since the start, merged on the monitor's thread.
    std::shared_ptr<QSet<QString>> m_gathered;
    // Batches posted from the monitor's thread before a stop carry an older generation and
    // are dropped.
    std::atomic<quint64> m_generation{0};
};
