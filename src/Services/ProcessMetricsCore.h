#pragma once

#include "Platform/ProcessSnapshot.h"
#include "Services/MetricsSnapshot.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

// The arithmetic of the activity metrics and what must survive from one sample to the next.
//
// A sample measures a process tree: the root, the other members of its process group and
// every descendant, plus the local servers any member talks to over loopback (with their
// descendants). A server stays linked to its client while the client runs, also after their
// connection closed, so a command's short requests to a local server keep it measured.
//
// CPU is the growth of each process's CPU time since the previous sample, summed and divided
// by the elapsed time, capped at 1 (one core). A process new to the tree counts all of its CPU
// time (it started since the previous sample); a server new to the tree counts only its
// growth from the next sample on.
//
// Called from the main thread and from the sampling queue; all state is guarded by one mutex,
// held for the whole of a sample. The providers run with it held and may take their own locks
// (the loopback resolver's), never the other way round.
class ProcessMetricsCore {
public:
    using ChildPIDProvider = std::function<QList<pid_t>(pid_t)>;
    using SnapshotProvider = std::function<std::optional<ProcessSnapshot>(pid_t)>;
    using LocalServerProvider = std::function<QList<pid_t>(pid_t)>;
    using GroupProvider = std::function<QList<pid_t>(pid_t)>;

    struct Providers {
        ChildPIDProvider children;
        SnapshotProvider snapshot;
        LocalServerProvider localServers;
        // The other members of a pid's process group.
        GroupProvider sameGroup;
        // Called as each sample begins, before any other provider (optional).
        std::function<void()> sampleStarted;
    };

    ProcessMetricsCore(Providers providers, std::uint64_t physicalMemoryBytes, pid_t ownPID);

    // One sample of the tree at `rootPID` (absent: zero figures) taken at `uptime` seconds,
    // with the series of `previous` extended by the new figures.
    MetricsSnapshot compute(std::optional<pid_t> rootPID, double uptime, const MetricsSnapshot& previous);

    // Forgets the previous CPU sample, so the next sample reads CPU 0.
    void resetCPUBaseline();
    void setMaxSamples(int count);
    int maxSamples() const;

    // The cache of servers each client has been seen connected to.
    QHash<pid_t, QSet<pid_t>> serverPIDsByClient() const;

private:
    struct Walk {
        QList<ProcessSnapshot> snapshots;
        QSet<pid_t> serverPIDs;
    };

    Walk processSnapshots(pid_t rootPID);
    QList<ProcessSnapshot> walk(QList<pid_t> queue, QSet<pid_t>& visited);
    QSet<pid_t> linkedServerPIDs(const QList<pid_t>& clients);
    void append(double value, QList<double>& series) const;

    Providers m_providers;
    std::uint64_t m_physicalMemoryBytes;
    pid_t m_ownPID;
    mutable std::mutex m_mutex;
    QHash<pid_t, std::uint64_t> m_previousTotalCPUTimeNanosByPID;
    std::optional<double> m_previousSampleUptime;
    int m_maxSamples = 28;
    QHash<pid_t, QSet<pid_t>> m_serverPIDsByClient;
};
