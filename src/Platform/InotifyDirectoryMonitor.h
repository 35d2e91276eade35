#pragma once

#include "Platform/DirectoryMonitor.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;

// DirectoryMonitor on Linux inotify.
//
// inotify watches one folder, not a tree, so the monitor adds a watch to the folder and to
// every real sub-folder below it (symbolic links are never followed), and to each folder that
// appears later. At most `maximumWatches` folders are watched; beyond that, and whenever the
// kernel's event queue overflows, the batch carries mustScanSubDirs. The removal or move of
// the watched folder itself gives rootChanged.
//
// One thread per running monitor ("com.quillora.directorymonitor") reads the events, gathers
// those that arrive within `latency` seconds of the first one into a batch and calls the
// callback with it. stop() wakes the thread through an eventfd and joins it, so no callback
// runs after stop() has returned; a batch that was being gathered is dropped.
class InotifyDirectoryMonitor final : public DirectoryMonitor {
public:
    static constexpr int maximumWatches = 8192;

    InotifyDirectoryMonitor(QString path, Callback callback, double latency, int watchLimit = maximumWatches);
    ~InotifyDirectoryMonitor() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;

    // The number of folders watched now (tests and benchmarks).
    int watchCount() const;

private:
    struct Loop;

    QString m_path;
    Callback m_callback;
    double m_latency;
    int m_watchLimit;
    std::unique_ptr<Loop> m_loop;
};
