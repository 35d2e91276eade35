#pragma once

#include <QHash>
#include <QList>

#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

// The other members of a process's group, for the activity metrics, without reading the whole
// process table at every sample: Linux lists no group's members, so finding them means reading
// the stat file of every process on the machine. A group's members are found by such a scan at
// most once per `rescanInterval` seconds of uptime; in between, the members found are checked
// one by one (still running, still in the group). A process that joins the group between
// scans shows with the next scan; the metrics reach the usual joiners, the group leader's
// descendants, through their parents anyway. Thread-safe.
class ProcessGroupCache {
public:
    struct Table {
        // The group of a process; absent when it cannot be read.
        std::function<std::optional<pid_t>(pid_t)> groupOf;
        // Every member of a group (a full scan).
        std::function<QList<pid_t>(pid_t)> members;
    };

    explicit ProcessGroupCache(std::function<double()> uptime, Table table = {}, double rescanInterval = 5.0);

    // The instance the metrics use, on the real /proc with the system's uptime.
    static ProcessGroupCache& shared();

    // The other members of `pid`'s group; empty when `pid` cannot be read or has group 0.
    QList<pid_t> sameProcessGroupPIDs(pid_t pid);

    int scanCount() const;

private:
    struct Entry {
        QList<pid_t> members;
        double scannedAt = 0;
    };

    std::function<double()> m_uptime;
    Table m_table;
    double m_rescanInterval;
    mutable std::mutex m_mutex;
    QHash<pid_t, Entry> m_groups;
    int m_scanCount = 0;
};
