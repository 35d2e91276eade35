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
{
    if (!monitorFactory)
        monitorFactory = DirectoryMonitor::defaultFactory();
    // The monitor calls from its own thread. Its thread ends (stop() joins it) before this
    // watcher goes away, so `this` is valid there; a posted batch dies with its receiver.
    m_monitor = monitorFactory(
        m_rootPath,
        [this](const QStringList& paths, quint32 flags) {
            QMetaObject::invokeMethod(
                this, [this, paths, flags, generation = m_generation.load()] { receive(paths, flags, generation); },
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
    ++m_generation;
    m_debounce->stop();
    m_pendingPaths.clear();
}

bool FileTreeWatcher::isDeliveryPending() const
{
    return m_debounce->isActive();
}

void FileTreeWatcher::receive(const QStringList& paths, quint32 flags, quint64 generation)
{
    if (generation != m_generation || !m_monitor->isRunning())
        return;
    const auto affected = affectedRelativePaths(paths, flags, m_rootPath);
    if (!affected)
        return;
    m_pendingPaths.unite(*affected);
    scheduleDebouncedOnChange();
}

void FileTreeWatcher::scheduleDebouncedOnChange()
{
    m_debounce->start(debounceInterval);
}

std::optional<QSet<QString>> FileTreeWatcher::affectedRelativePaths(const QStringList& eventPaths, quint32 eventFlags,
                                                                    const QString& rootPath)
{
    if (eventFlags & (DirectoryMonitor::mustScanSubDirs | DirectoryMonitor::rootChanged))
        return QSet<QString>{QString()};
    const QString root = QDir::cleanPath(rootPath);
    const bool rootIsSlash = root == QLatin1String("/");
    QSet<QString> result;
    for (const QString& eventPath : eventPaths) {
        const QString path = QDir::cleanPath(eventPath);
        QString relative;
        if (path == root) {
            relative = QString();
        } else if (rootIsSlash && path.startsWith(QLatin1Char('/'))) {
            relative = path.mid(1);
        } else if (path.startsWith(root + QLatin1Char('/'))) {
            relative = path.mid(root.size() + 1);
        } else {
            continue;
        }
        result.unite(ancestorPaths(relative));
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
