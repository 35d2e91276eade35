#include "Services/FileTreeWatcher.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcFileTreeWatcher, "Quillora.FileTreeWatcher")

QString privatePath(const QString& path)
{
    return qEnvironmentVariableIsSet("QUILLORA_LOG_PRIVATE") ? path : QStringLiteral("<private>");
}

} // namespace

FileTreeWatcher::FileTreeWatcher(QString rootPath, OnChange onChange, Clock* clock,
                                 DirectoryMonitor::Factory monitorFactory, QObject* parent)
    : QObject(parent)
    , m_rootPath(std::move(rootPath))
    , m_onChange(std::move(onChange))
    , m_clock(clock ? clock : &Clock::system())
    , m_gathered(std::make_shared<QSet<QString>>())
{
    if (!monitorFactory)
        monitorFactory = DirectoryMonitor::defaultFactory();
    // The monitor calls from its own thread. Its thread ends (stop() joins it) before this
    // watcher goes away, so `this` is valid there; a posted batch dies with its receiver.
    // The monitor calls from its own thread. There the paths become tree levels and join the
    // levels gathered so far, and the whole gathered set is posted (a shared copy), so a burst
    // of thousands of files costs the main thread only an assignment. The monitor's thread ends
    // (stop() joins it) before this watcher goes away and before stop() empties the gathered
    // set, so `this` and the set are valid there; a posted batch dies with its receiver.
    m_monitor = monitorFactory(
        m_rootPath,
        [this, root = m_rootPath, gathered = m_gathered](const QStringList& paths, quint32 flags) {
            const std::optional<QSet<QString>> affected = affectedRelativePaths(paths, flags, root);
            if (!affected)
                return;
            gathered->unite(*affected);
            QMetaObject::invokeMethod(
                this, [this, all = *gathered, generation = m_generation.load()] { receive(all, generation); },
                Qt::QueuedConnection);
        },
        monitorLatency);
    m_debounce = m_clock->createTimer();
    m_debounce->setSingleShot(true);
    m_debounce->setCallback([this] {
        const QSet<QString> delivered = m_pendingPaths;
        const OnChange onChange = m_onChange;
        if (onChange)
            onChange(delivered);
    });
}

FileTreeWatcher::~FileTreeWatcher()
{
    stop();
}

void FileTreeWatcher::start()
{
    m_monitor->start();
    qCInfo(lcFileTreeWatcher, "Started watching %s", qUtf8Printable(privatePath(m_rootPath)));
}

void FileTreeWatcher::stop()
{
    // The monitor joins its thread, so no new batch is posted after this; the generation
    // drops the ones already posted.
    m_monitor->stop();
    m_gathered->clear();
    ++m_generation;
    m_debounce->stop();
    m_pendingPaths.clear();
}

bool FileTreeWatcher::isDeliveryPending() const
{
    return m_debounce->isActive();
}

void FileTreeWatcher::receive(const QSet<QString>& gathered, quint64 generation)
{
    if (generation != m_generation || !m_monitor->isRunning())
        return;
    m_pendingPaths = gathered;
    scheduleDebouncedOnChange();
}

void FileTreeWatcher::scheduleDebouncedOnChange()
{
    m_debounce->start(debounceInterval);
}

namespace {

// Whether `path` needs cleaning ("//", "/./", "/../" or a trailing "/" or "/.").
bool needsCleaning(const QString& path)
{
    return path.contains(QStringLiteral("//")) || path.contains(QStringLiteral("/.")) || (path.size() > 1 && path.endsWith(QLatin1Char('/')));
}

// Adds `relativePath` and its ancestors to `into`. A path already there brings its ancestors
// with it, so the walk up stops at the first one found: a batch of thousands of files in a few
// folders costs little more than one insertion per file.
void insertWithAncestors(QString relativePath, QSet<QString>& into)
{
    while (!relativePath.isEmpty()) {
        if (into.contains(relativePath))
            return;
        into.insert(relativePath);
        const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        relativePath.truncate(slash);
    }
    into.insert(QString());
}

} // namespace

std::optional<QSet<QString>> FileTreeWatcher::affectedRelativePaths(const QStringList& eventPaths, quint32 eventFlags,
                                                                    const QString& rootPath)
{
    if (eventFlags & (DirectoryMonitor::mustScanSubDirs | DirectoryMonitor::rootChanged))
        return QSet<QString>{QString()};
    const QString root = QDir::cleanPath(rootPath);
    const bool rootIsSlash = root == QLatin1String("/");
    const QString prefix = rootIsSlash ? root : root + QLatin1Char('/');
    QSet<QString> result;
    for (const QString& eventPath : eventPaths) {
        const QString path = needsCleaning(eventPath) ? QDir::cleanPath(eventPath) : eventPath;
        if (path == root)
            insertWithAncestors(QString(), result);
        else if (path.startsWith(prefix))
            insertWithAncestors(path.mid(prefix.size()), result);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QSet<QString> FileTreeWatcher::ancestorPaths(const QString& relativePath)
{
    QSet<QString> result;
    QString path = relativePath;
    while (!path.isEmpty()) {
        result.insert(path);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        path.truncate(slash);
    }
    result.insert(QString());
    return result;
}
