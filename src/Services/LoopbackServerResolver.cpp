#include "Services/LoopbackServerResolver.h"

#include "Platform/ProcTcpSocketSource.h"

#include <algorithm>
#include <ctime>

namespace {

double systemUptime()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

LoopbackServerResolver::LoopbackServerResolver(UptimeProvider uptime, std::shared_ptr<TcpSocketSource> source)
    : m_uptime(std::move(uptime))
    , m_source(std::move(source))
{
    if (!m_source) {
        auto real = std::make_shared<ProcTcpSocketSource>(m_uptime);
        m_procSource = real.get();
        m_source = std::move(real);
    }
}

LoopbackServerResolver::~LoopbackServerResolver() = default;

LoopbackServerResolver& LoopbackServerResolver::shared()
{
    static LoopbackServerResolver resolver(systemUptime);
    return resolver;
}

void LoopbackServerResolver::beginRound()
{
    if (m_procSource)
        m_procSource->invalidate();
}

int LoopbackServerResolver::scanCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_scanCount;
}

void LoopbackServerResolver::reset()
{
    const std::lock_guard lock(m_mutex);
    m_listenersByPort.clear();
    m_lastScanUptime.reset();
}

QList<pid_t> LoopbackServerResolver::serverPIDs(pid_t client)
{
    const QList<Socket> sockets = m_source->tcpSockets(client);
    if (sockets.isEmpty())
        return {};
    QSet<std::uint16_t> ownListeningPorts;
    for (const Socket& socket : sockets) {
        if (socket.state == Socket::State::listening)
            ownListeningPorts.insert(socket.localPort);
    }
    QSet<std::uint16_t> candidates;
    for (const Socket& socket : sockets) {
        if (socket.state == Socket::State::established && socket.foreignIsLoopback
            && !ownListeningPorts.contains(socket.localPort))
            candidates.insert(socket.foreignPort);
    }
    if (candidates.isEmpty())
        return {};
    QSet<pid_t> servers;
    {
        const std::lock_guard lock(m_mutex);
        for (const std::uint16_t port : std::as_const(candidates))
            servers.unite(listeners(port));
    }
    servers.remove(client);
    QList<pid_t> result(servers.begin(), servers.end());
    std::sort(result.begin(), result.end());
    return result;
}

QSet<pid_t> LoopbackServerResolver::listeners(std::uint16_t port)
{
    // m_mutex is held.
    QSet<pid_t> verified;
    for (const Listener& listener : m_listenersByPort.value(port)) {
        if (m_source->stillListens(listener.pid, listener.socket))
            verified.insert(listener.pid);
    }
    if (!verified.isEmpty())
        return verified;
    const double now = m_uptime();
    if (!m_lastScanUptime || now - *m_lastScanUptime >= scanInterval) {
        m_lastScanUptime = now;
        m_listenersByPort = scanListeners();
        ++m_scanCount;
        QSet<pid_t> found;
        for (const Listener& listener : m_listenersByPort.value(port))
            found.insert(listener.pid);
        return found;
    }
    return {};
}

QHash<std::uint16_t, QList<LoopbackServerResolver::Listener>> LoopbackServerResolver::scanListeners()
{
    QHash<std::uint16_t, QList<Listener>> found;
    for (const pid_t pid : m_source->allPIDs()) {
        for (const Socket& socket : m_source->tcpSockets(pid)) {
            if (socket.state == Socket::State::listening)
                found[socket.localPort].append(Listener{pid, socket});
        }
    }
    return found;
}
