/*
 * Answers which other processes share a group, from a remembered scan while it is fresh and from a
 * new one otherwise. The group itself is looked up anew on each call, so a process that changed
 * group is never answered from its old one. m_mutex guards the entries and the scan count.
 */
#include "Platform/ProcessGroupCache.h"

#include "Platform/ProcessTable.h"

#include <ctime>

ProcessGroupCache::ProcessGroupCache(std::function<double()> uptime, Table table, double rescanInterval)
    : m_uptime(std::move(uptime))
    , m_table(std::move(table))
    , m_rescanInterval(rescanInterval)
{
    if (!m_table.groupOf)
        m_table.groupOf = ProcessTable::processGroup;
    if (!m_table.members)
        m_table.members = ProcessTable::members;
}

ProcessGroupCache& ProcessGroupCache::shared()
{
    static ProcessGroupCache cache([] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    });
    return cache;
}

int ProcessGroupCache::scanCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_scanCount;
}

QList<pid_t> ProcessGroupCache::sameProcessGroupPIDs(pid_t pid)
{
    const std::optional<pid_t> group = m_table.groupOf(pid);
    if (!group || *group <= 0)
        return {};
    const double now = m_uptime();
    const std::lock_guard lock(m_mutex);
    QList<pid_t> members;
    const auto cached = m_groups.constFind(*group);
    if (cached != m_groups.cend() && now >= cached->scannedAt && now - cached->scannedAt < m_rescanInterval) {
        for (const pid_t member : cached->members) {
            // `pid` needs no second check, as its group was read above.
            if (member == pid || m_table.groupOf(member) == group)
                members.append(member);
        }
    } else {
        members = m_table.members(*group);
        ++m_scanCount;
        // Forget the groups nobody asked about for a while.
        for (auto it = m_groups.begin(); it != m_groups.end();)
            it = now - it->scannedAt >= m_rescanInterval ? m_groups.erase(it) : std::next(it);
        m_groups.insert(*group, Entry{members, now});
    }
    // Done after the insert, so the stored list keeps `pid` for when another member of the group
    // asks.
    members.removeAll(pid);
    return members;
}
