/*
 * Finds a process's TCP sockets by joining two sources on the inode: the links in its fd folder
 * say which sockets it holds, and the kernel's TCP tables say what state and ports those have. The
 * table is cached in m_socketsByInode and shared by all lookups. Both lookups read the process's
 * links first, without the lock, then take m_mutex, call refreshTable() and search the table under
 * it.
 */
#include "Platform/ProcTcpSocketSource.h"

#include "Platform/ProcessTable.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

ProcTcpSocketSource::ProcTcpSocketSource(UptimeProvider uptime, double tableLifetime)
    : m_uptime(std::move(uptime))
    , m_tableLifetime(tableLifetime)
{
}

void ProcTcpSocketSource::refreshTable()
{
    // Called with m_mutex held.
    const double now = m_uptime();
    // The table is reused only while its age is below the lifetime: with 0.1, one read at 5.00
    // serves 5.05 but not 5.20. A clock that reports an earlier time than the stored one also
    // forces a new reading.
    if (m_hasTable && now - m_tableUptime < m_tableLifetime && now >= m_tableUptime)
        return;
    // Set before the files are read, so a failed reading counts as well: the table then stays
    // empty or partial until it expires or is invalidated.
    m_hasTable = true;
    m_tableUptime = now;
    m_socketsByInode.clear();
    const auto add = [this](const char* path, bool ipv6) {
        const std::optional<QByteArray> text = ProcFiles::read(path);
        // An unreadable file, such as tcp6 on a system without IPv6, adds no rows and leaves those
        // of the other file in place.
        if (!text)
            return;
        for (const ProcFiles::TcpEntry& entry : ProcFiles::parseTcpTable(*text, ipv6)) {
            // Inode 0: a socket in TIME_WAIT or otherwise without an owner.
            if (entry.inode == 0)
                continue;
            Socket socket;
            socket.state = entry.state == ProcFiles::TcpEntry::listen ? Socket::State::listening
                : entry.state == ProcFiles::TcpEntry::established     ? Socket::State::established
                                                                      : Socket::State::other;
            socket.localPort = entry.localPort;
            socket.foreignPort = entry.remotePort;
            socket.foreignIsLoopback = entry.remoteIsLoopback();
            m_socketsByInode.insert(entry.inode, socket);
        }
    };
    add("/proc/net/tcp", false);
    add("/proc/net/tcp6", true);
}

void ProcTcpSocketSource::invalidate()
{
    const std::lock_guard lock(m_mutex);
    // Dropping the flag is enough; the old rows are cleared when the next lookup refreshes the
    // table.
    m_hasTable = false;
}

QList<TcpSocketSource::Socket> ProcTcpSocketSource::tcpSockets(pid_t pid)
{
    QList<Socket> sockets;
    if (pid <= 0)
        return sockets;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
    ProcFiles::countOpen();
    const int dirFd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return sockets;
    // On success the stream owns dirFd, and closedir() closes both. On failure it is still ours to
    // close.
    DIR* fds = ::fdopendir(dirFd);
    if (!fds) {
        ::close(dirFd);
        return sockets;
    }
    QList<std::pair<int, std::uint64_t>> inodes;
    while (const dirent* entry = ::readdir(fds)) {
        // Skips "." and "..".
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char link[64];
        // readlinkat() adds no terminator, so the link is built from the returned length.
        const ssize_t length = ::readlinkat(dirFd, entry->d_name, link, sizeof link - 1);
        if (length <= 0)
            continue;
        const std::optional<std::uint64_t> inode = ProcFiles::socketInode(QByteArray(link, length));
        if (inode)
            inodes.append({std::atoi(entry->d_name), *inode});
    }
    ::closedir(fds);
    if (inodes.isEmpty())
        return sockets;
    // Folder order is unspecified; sorting the pairs returns the sockets by ascending descriptor.
    std::sort(inodes.begin(), inodes.end());
    const std::lock_guard lock(m_mutex);
    refreshTable();
    for (const auto& [descriptor, inode] : std::as_const(inodes)) {
        const auto found = m_socketsByInode.constFind(inode);
        // Links name sockets of every kind, so a UDP or Unix socket is not found here, nor is a
        // TCP socket opened after the table was read.
        if (found == m_socketsByInode.cend())
            continue;
        // A copy, since several descriptors, or several processes after a fork, may share one
        // inode and each needs its own descriptor number.
        Socket socket = *found;
        socket.inode = inode;
        socket.descriptor = descriptor;
        sockets.append(socket);
    }
    return sockets;
}

bool ProcTcpSocketSource::stillListens(pid_t pid, const Socket& listener)
{
    // Without a descriptor and inode there is no single link to check, so the base class decides.
    if (pid <= 0 || listener.descriptor < 0 || listener.inode == 0)
        return TcpSocketSource::stillListens(pid, listener);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd/%d", static_cast<int>(pid), listener.descriptor);
    char link[64];
    ProcFiles::countOpen();
    const ssize_t length = ::readlink(path, link, sizeof link - 1);
    // The number may since have been closed and reused for something else. An absent inode
    // compares unequal too, so a link to a file also ends here.
    if (length <= 0 || ProcFiles::socketInode(QByteArray(link, length)) != listener.inode)
        return false;
    const std::lock_guard lock(m_mutex);
    refreshTable();
    const auto found = m_socketsByInode.constFind(listener.inode);
    return found != m_socketsByInode.cend() && found->state == Socket::State::listening
        && found->localPort == listener.localPort;
}

QList<pid_t> ProcTcpSocketSource::allPIDs()
{
    return ProcessTable::allPIDs();
}
