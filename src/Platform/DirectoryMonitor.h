#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Watches one folder and everything below it for changes and reports them in batches.
//
// A batch is the list of absolute paths that changed (created, removed, renamed, written or
// with changed attributes; files and folders alike) and the flags of the batch ORed together.
// The real monitor (InotifyDirectoryMonitor) delivers on its own thread, named
// "com.quillora.directorymonitor", gathering the events of `latency` seconds into one batch;
// FakeDirectoryMonitor stands in for tests.
//
// After stop() returns no callback runs any more, also none that was about to be delivered.
// Destroying a monitor stops it.
class DirectoryMonitor {
public:
    enum Flag : quint32 {
        // Events were lost (the kernel queue overflowed, or the folder has more sub-folders
        // than can be watched): anything below the folder may have changed.
        mustScanSubDirs = 0x1,
        // The watched folder itself was removed or moved away.
        rootChanged = 0x20,
    };

    using Callback = std::function<void(const QStringList& paths, quint32 flags)>;
    using Factory = std::function<std::unique_ptr<DirectoryMonitor>(const QString& path, Callback callback, double latency)>;

    virtual ~DirectoryMonitor() = default;

    // Starts watching, replacing a watch already running.
    virtual void start() = 0;
    // Stops watching; nothing when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The real monitor on inotify.
    static std::unique_ptr<DirectoryMonitor> create(const QString& path, Callback callback, double latency);
    static Factory defaultFactory();
};
