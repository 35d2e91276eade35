/*
 * Stands in for a real monitor by keeping its arguments and passing on only the batches given to
 * deliver(). Fakes made by factory() also know the caller's list, and remove themselves from it
 * when destroyed.
 */
#include "Platform/FakeDirectoryMonitor.h"

FakeDirectoryMonitor::FakeDirectoryMonitor(QString path, Callback callback, double latency)
    : m_path(std::move(path))
    , m_callback(std::move(callback))
    , m_latency(latency)
{
}

FakeDirectoryMonitor::~FakeDirectoryMonitor()
{
    stop();
    if (m_registry)
        m_registry->removeAll(this);
}

void FakeDirectoryMonitor::start()
{
    m_running = true;
    ++m_startCount;
}

void FakeDirectoryMonitor::stop()
{
    m_running = false;
}

bool FakeDirectoryMonitor::deliver(const QStringList& paths, quint32 flags)
{
    if (!m_running || !m_callback)
        return false;
    m_callback(paths, flags);
    return true;
}

DirectoryMonitor::Factory FakeDirectoryMonitor::factory(QList<FakeDirectoryMonitor*>* made)
{
    return [made](const QString& path, Callback callback, double latency) {
        auto monitor = std::make_unique<FakeDirectoryMonitor>(path, std::move(callback), latency);
        monitor->m_registry = made;
        // The list does not own the fakes. It must not be null and has to outlive them, because
        // their destructors write to it.
        made->append(monitor.get());
        return std::unique_ptr<DirectoryMonitor>(std::move(monitor));
    };
}
