#pragma once

#include "Platform/TcpSocketSource.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class ProcTcpSocketSource;

// Answers, for the activity metrics, which local processes a process talks to as a client
// over loopback TCP: the processes listening on the ports of its established connections to
// 127.0.0.0/8, ::1 or ::ffff:127.x.y.z. A connection whose local side is a port the process
// listens on itself is incoming and does not count.
//
// Listeners are cached by port. A cached listener is checked again on every lookup (only the
// one listening socket it was seen with); a port without a verified listener makes a full scan of every
// process's sockets, but at most once per 5 seconds of uptime, so between scans such a port has
// no listener. One shared instance serves the application; safe on any thread.
class LoopbackServerResolver {
public:
    using UptimeProvider = std::function<double()>;
    using Socket = TcpSocketSource::Socket;

    static constexpr double scanInterval = 5.0;

    explicit LoopbackServerResolver(UptimeProvider uptime, std::shared_ptr<TcpSocketSource> source = {});
    ~LoopbackServerResolver();

    // The instance the metrics use by default, on the real /proc with the system's uptime.
    static LoopbackServerResolver& shared();

    // The pids of the local servers `client` is connected to, ascending, never `client`.
    QList<pid_t> serverPIDs(pid_t client);

    // A new round of lookups (a metrics sample) begins: the socket table is read afresh.
    void beginRound();

    // The number of full scans so far; for tests and benchmarks.
    int scanCount() const;
    // Forgets the listeners and the time of the last scan, as at start; for benchmarks that
    // start new servers.
    void reset();

private:
    struct Listener {
        pid_t pid = 0;
        Socket socket;
    };

    QSet<pid_t> listeners(std::uint16_t port);
    QHash<std::uint16_t, QList<Listener>> scanListeners();

    UptimeProvider m_uptime;
    std::shared_ptr<TcpSocketSource> m_source;
    // Set when m_source is the real one, whose socket table is read once per round.
    ProcTcpSocketSource* m_procSource = nullptr;
    mutable std::mutex m_mutex;
    QHash<std::uint16_t, QList<Listener>> m_listenersByPort;
    std::optional<double> m_lastScanUptime;
    int m_scanCount = 0;
};
