/*
 * Picks the inotify implementation in one place; defaultFactory() wraps create() for code that
 * takes a Factory and can be given another.
 */
#include "Platform/DirectoryMonitor.h"

#include "Platform/InotifyDirectoryMonitor.h"

std::unique_ptr<DirectoryMonitor> DirectoryMonitor::create(const QString& path, Callback callback, double latency)
{
    return std::make_unique<InotifyDirectoryMonitor>(path, std::move(callback), latency);
}

DirectoryMonitor::Factory DirectoryMonitor::defaultFactory()
{
    return [](const QString& path, Callback callback, double latency) { return create(path, std::move(callback), latency); };
}
