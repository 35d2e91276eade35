/*
 * Turns the raw inotify events of a folder tree into batched calls of a callback. start() opens an
 * inotify and an eventfd descriptor, puts them in a heap-allocated Loop and starts a thread in
 * Loop::run(), which first walks the tree adding watches and then alternates between poll() and
 * readEvents(). Paths and flags gather until the latency has passed since the batch began, then go
 * to the callback on that same thread. stop() signals the eventfd, waits for the thread and only
 * then frees the Loop, so the descriptors and the map outlive their reader.
 */
#include "Platform/InotifyDirectoryMonitor.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the kernel refuse a name that has become a file or a link
// since it was listed; IN_EXCL_UNLINK silences children that are unlinked but still open.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

QString joined(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    // The root "/" already ends in a slash: "/" and "a" give "/a", while "/a" and "b" give "/a/b".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

qint64 monotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The running part of a monitor: the inotify descriptor, the wake-up descriptor, the watched
// folders and the reading thread. Everything but `watchCount` is touched by the thread only
// while it runs.
struct InotifyDirectoryMonitor::Loop {
    QString root;
    int inotifyFd = -1;
    int wakeFd = -1;
    // Tells the root's own removal or move from a sub-folder's. It is still -1 after the first
    // walk when the root could not be watched, which ends run().
    int rootWatch = -1;
    int watchLimit = 0;
    // Not cleared once set, so each later batch asks for a full scan too.
    bool limitReached = false;
    QHash<int, QString> folderByWatch;
    std::atomic<int> watchCount{0};
    QThread* thread = nullptr;

    ~Loop()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Watches `folder` and the real folders below it; false once the limit stops it.
    void watchTree(const QString& folder, bool isRoot)
    {
        // With a limit of 2, the root and its first sub-folder get watches; the next folder finds
        // the size at 2 and gets none.
        if (folderByWatch.size() >= watchLimit) {
            limitReached = true;
            return;
        }
        const QByteArray encoded = QFile::encodeName(folder);
        // The watch comes before the listing: a sub-folder made in between shows up in the
        // listing, as an event, or as both.
        const int watch = ::inotify_add_watch(inotifyFd, encoded.constData(), watchMask);
        if (watch < 0) {
            if (errno == ENOSPC)
                limitReached = true;
            return;
        }
        if (isRoot)
            rootWatch = watch;
        // inotify returns the same descriptor for a folder it already watches, so the insert below
        // only refreshes its path, and the early return avoids walking it twice.
        const bool known = folderByWatch.contains(watch);
        folderByWatch.insert(watch, folder);
        watchCount.store(int(folderByWatch.size()));
        if (known)
            return;
        DIR* dir = ::opendir(encoded.constData());
        if (!dir)
            return;
        const int dirFd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems leave the type unknown. The stat does not follow links, so a link
            // to a folder is not entered.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                watchTree(joined(folder, QFile::decodeName(name)), false);
            if (limitReached)
                break;
        }
        ::closedir(dir);
    }

    // Reads the pending events into the batch.
    void readEvents(QSet<QString>& paths, quint32& flags)
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                // Records vary in length: `len` counts the name with its padding, and is 0 for an
                // event on the watched folder itself.
                offset += ssize_t(sizeof(struct inotify_event) + event->len);
                // An overflow record carries the watch descriptor -1, so it must be handled before
                // the lookup below would discard it.
                if (event->mask & IN_Q_OVERFLOW) {
                    flags |= DirectoryMonitor::mustScanSubDirs;
                    paths.insert(root);
                    continue;
                }
                const auto folder = folderByWatch.constFind(event->wd);
                if (folder == folderByWatch.constEnd())
                    continue;
                const QString folderPath = *folder;
                // The kernel has dropped this watch, for example after the folder was deleted;
                // forgetting the entry frees room under the limit.
                if (event->mask & IN_IGNORED) {
                    folderByWatch.remove(event->wd);
                    watchCount.store(int(folderByWatch.size()));
                    continue;
                }
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    if (event->wd == rootWatch)
                        flags |= DirectoryMonitor::rootChanged;
                    paths.insert(folderPath);
                    continue;
                }
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                const QString changed = joined(folderPath, name);
                paths.insert(changed);
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    watchTree(changed, false);
            }
        }
    }

    void run(const Callback& callback, double latency)
    {
        const qint64 latencyMs = qMax<qint64>(0, qint64(latency * 1000));
        // Walking a large tree takes a while: it happens here, off the caller's thread.
        watchTree(root, true);
        if (rootWatch < 0)
            return;
        QSet<QString> paths;
        quint32 flags = 0;
        if (limitReached) {
            // The tree is too large to watch whole: say so at once.
            flags |= DirectoryMonitor::mustScanSubDirs;
            paths.insert(root);
        }
        // -1 means that no batch is open, and poll() then waits without a deadline.
        qint64 batchStarted = paths.isEmpty() ? -1 : monotonicMilliseconds();
        for (;;) {
            int timeout = -1;
            // With a latency of 0.5 s, a batch begun at 1000 ms and looked at again at 1200 ms
            // waits 300 ms more.
            if (batchStarted >= 0)
                timeout = int(qMax<qint64>(0, batchStarted + latencyMs - monotonicMilliseconds()));
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            if (fds[0].revents)
                return;
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                readEvents(paths, flags);
                if (limitReached && !(flags & DirectoryMonitor::mustScanSubDirs)) {
                    flags |= DirectoryMonitor::mustScanSubDirs;
                    paths.insert(root);
                }
                if (batchStarted < 0 && !paths.isEmpty())
                    batchStarted = monotonicMilliseconds();
                continue;
            }
            if (batchStarted >= 0 && monotonicMilliseconds() >= batchStarted + latencyMs) {
                // A stop that arrived meanwhile wins: its batch is dropped.
                pollfd wake{wakeFd, POLLIN, 0};
                if (::poll(&wake, 1, 0) > 0)
                    return;
                callback(QStringList(paths.begin(), paths.end()), flags);
                paths.clear();
                flags = 0;
                batchStarted = -1;
            }
        }
    }
};

InotifyDirectoryMonitor::InotifyDirectoryMonitor(QString path, Callback callback, double latency, int watchLimit)
    : m_path(std::move(path))
    , m_callback(std::move(callback))
    , m_latency(latency)
    , m_watchLimit(watchLimit)
{
}

InotifyDirectoryMonitor::~InotifyDirectoryMonitor()
{
    stop();
}

void InotifyDirectoryMonitor::start()
{
    stop();
    auto loop = std::make_unique<Loop>();
    loop->root = m_path;
    loop->watchLimit = m_watchLimit;
    loop->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    loop->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->inotifyFd < 0 || loop->wakeFd < 0)
        return;
    // The heap address stays the same when `loop` moves into m_loop, and stop() joins the thread
    // before freeing it, so the raw pointer holds for the thread's whole life.
    Loop* running = loop.get();
    loop->thread = QThread::create([running, callback = m_callback, latency = m_latency] { running->run(callback, latency); });
    loop->thread->setObjectName(QStringLiteral("com.quillora.directorymonitor"));
    loop->thread->start();
    m_loop = std::move(loop);
}

void InotifyDirectoryMonitor::stop()
{
    if (!m_loop)
        return;
    const uint64_t one = 1;
    // Nothing reads the eventfd back, so it stays readable and both polls in run() can see the
    // stop.
    [[maybe_unused]] const ssize_t written = ::write(m_loop->wakeFd, &one, sizeof one);
    m_loop->thread->wait();
    delete m_loop->thread;
    m_loop.reset();
}

bool InotifyDirectoryMonitor::isRunning() const
{
    return m_loop != nullptr;
}

int InotifyDirectoryMonitor::watchCount() const
{
    return m_loop ? m_loop->watchCount.load() : 0;
}
