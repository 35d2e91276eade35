#pragma once

#include "Platform/ProcFiles.h"
#include "Platform/TcpSocketSource.h"

#include <QHash>

#include <functional>
#include <mutex>

// The TCP sockets of processes as Linux shows them: the socket table of /proc/net/tcp and
// /proc/net/tcp6 (every TCP socket of this network namespace, keyed by inode) matched with the
// "socket:[inode]" links in /proc/<pid>/fd.
//
// The table is read when first needed after invalidate(), and again once it is `tableLifetime`
// seconds of uptime old, so the many lookups of one metrics sample share one reading of it
// (the sampler invalidates it as each sample begins). Thread-safe.
class ProcTcpSocketSource final : public TcpSocketSource {
public:
    using UptimeProvider = std::function<double()>;

    explicit ProcTcpSocketSource(UptimeProvider uptime, double tableLifetime = 0.1);

    QList<Socket> tcpSockets(pid_t pid) override;
    QList<pid_t> allPIDs() override;
    // One descriptor link and the socket table: cheap also for a server with many connections.
    bool stillListens(pid_t pid, const Socket& listener) override;

    // The next lookup reads the table again.
    void invalidate();

private:
    void refreshTable();

    UptimeProvider m_uptime;
    double m_tableLifetime;
    std::mutex m_mutex;
    bool m_hasTable = false;
    double m_tableUptime = 0;
    QHash<std::uint64_t, Socket> m_socketsByInode;
};
