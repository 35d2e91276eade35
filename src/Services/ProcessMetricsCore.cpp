#include "Services/ProcessMetricsCore.h"

#include <algorithm>

ProcessMetricsCore::ProcessMetricsCore(Providers providers, std::uint64_t physicalMemoryBytes, pid_t ownPID)
    : m_providers(std::move(providers))
    , m_physicalMemoryBytes(physicalMemoryBytes)
    , m_ownPID(ownPID)
{
}

void ProcessMetricsCore::resetCPUBaseline()
{
    const std::lock_guard lock(m_mutex);
    m_previousTotalCPUTimeNanosByPID.clear();
    m_previousSampleUptime.reset();
}

void ProcessMetricsCore::setMaxSamples(int count)
{
    const std::lock_guard lock(m_mutex);
    m_maxSamples = std::max(1, count);
}

int ProcessMetricsCore::maxSamples() const
{
    const std::lock_guard lock(m_mutex);
    return m_maxSamples;
}

QHash<pid_t, QSet<pid_t>> ProcessMetricsCore::serverPIDsByClient() const
{
    const std::lock_guard lock(m_mutex);
    return m_serverPIDsByClient;
}

void ProcessMetricsCore::append(double value, QList<double>& series) const
{
    series.append(value);
    if (series.size() > m_maxSamples)
        series.remove(0, series.size() - m_maxSamples);
}

MetricsSnapshot ProcessMetricsCore::compute(std::optional<pid_t> rootPID, double uptime, const MetricsSnapshot& previous)
{
    const std::lock_guard lock(m_mutex);
    MetricsSnapshot result;
    result.cpuSeries = previous.cpuSeries;
    result.ramSeries = previous.ramSeries;
    result.powerSeries = previous.powerSeries;
    const auto zeros = [&] {
        append(0, result.cpuSeries);
        append(0, result.ramSeries);
        append(0, result.powerSeries);
        return result;
    };
    if (!rootPID)
        return zeros();

    if (m_providers.sampleStarted)
        m_providers.sampleStarted();
    const Walk found = processSnapshots(*rootPID);
    if (found.snapshots.isEmpty()) {
        m_previousTotalCPUTimeNanosByPID.clear();
        m_previousSampleUptime = uptime;
        return zeros();
    }

    QHash<pid_t, std::uint64_t> current;
    current.reserve(found.snapshots.size());
    for (const ProcessSnapshot& snapshot : found.snapshots)
        current.insert(snapshot.pid, snapshot.totalCPUTimeNanos);

    double cpu = 0;
    if (m_previousSampleUptime) {
        const double elapsed = std::max(0.0001, uptime - *m_previousSampleUptime);
        std::uint64_t used = 0;
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            std::uint64_t base = 0;
            if (const auto before = m_previousTotalCPUTimeNanosByPID.constFind(it.key());
                before != m_previousTotalCPUTimeNanosByPID.cend())
                base = *before;
            else if (found.serverPIDs.contains(it.key()))
                base = it.value();
            if (it.value() >= base)
                used += it.value() - base;
        }
        cpu = std::min(1.0, static_cast<double>(used) / (elapsed * 1e9));
    }
    m_previousSampleUptime = uptime;
    m_previousTotalCPUTimeNanosByPID = std::move(current);

    std::uint64_t memory = 0;
    for (const ProcessSnapshot& snapshot : found.snapshots)
        memory += snapshot.memoryBytes;
    double ram = 0;
    if (m_physicalMemoryBytes > 0)
        ram = std::clamp(static_cast<double>(memory) / static_cast<double>(m_physicalMemoryBytes), 0.0, 1.0);
    const double power = std::clamp(0.8 * cpu + 0.2 * ram, 0.0, 1.0);

    append(cpu, result.cpuSeries);
    append(ram, result.ramSeries);
    append(power, result.powerSeries);
    result.cpuUsage = cpu;
    result.ramUsage = ram;
    result.ramUsageBytes = memory;
    result.powerUsage = power;
    return result;
}

ProcessMetricsCore::Walk ProcessMetricsCore::processSnapshots(pid_t rootPID)
{
    QSet<pid_t> visited;
    QList<pid_t> queue{rootPID};
    if (m_providers.sameGroup)
        queue.append(m_providers.sameGroup(rootPID));
    Walk result;
    result.snapshots = walk(queue, visited);

    QList<pid_t> clients;
    clients.reserve(result.snapshots.size());
    for (const ProcessSnapshot& snapshot : std::as_const(result.snapshots))
        clients.append(snapshot.pid);
    QSet<pid_t> linked = linkedServerPIDs(clients);
    linked.remove(m_ownPID);
    for (const pid_t pid : std::as_const(visited))
        linked.remove(pid);
    QList<pid_t> servers(linked.begin(), linked.end());
    std::sort(servers.begin(), servers.end());

    const QList<ProcessSnapshot> serverSnapshots = walk(servers, visited);
    for (const ProcessSnapshot& snapshot : serverSnapshots)
        result.serverPIDs.insert(snapshot.pid);
    // A linked server that could not be read has ended: no client keeps it.
    for (const pid_t server : std::as_const(servers)) {
        if (result.serverPIDs.contains(server))
            continue;
        for (auto it = m_serverPIDsByClient.begin(); it != m_serverPIDsByClient.end(); ++it)
            it->remove(server);
    }
    result.snapshots.append(serverSnapshots);
    return result;
}

QList<ProcessSnapshot> ProcessMetricsCore::walk(QList<pid_t> queue, QSet<pid_t>& visited)
{
    QList<ProcessSnapshot> snapshots;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const pid_t pid = queue.at(i);
        if (visited.contains(pid))
            continue;
        visited.insert(pid);
        if (std::optional<ProcessSnapshot> snapshot = m_providers.snapshot(pid))
            snapshots.append(*snapshot);
        queue.append(m_providers.children(pid));
    }
    return snapshots;
}

QSet<pid_t> ProcessMetricsCore::linkedServerPIDs(const QList<pid_t>& clients)
{
    for (const pid_t client : clients) {
        const QList<pid_t> servers = m_providers.localServers ? m_providers.localServers(client) : QList<pid_t>{};
        if (!servers.isEmpty())
            m_serverPIDsByClient[client].unite(QSet<pid_t>(servers.begin(), servers.end()));
    }
    const QSet<pid_t> clientSet(clients.begin(), clients.end());
    for (auto it = m_serverPIDsByClient.begin(); it != m_serverPIDsByClient.end();) {
        const bool keep = !it->isEmpty() && (clientSet.contains(it.key()) || m_providers.snapshot(it.key()).has_value());
        it = keep ? std::next(it) : m_serverPIDsByClient.erase(it);
    }
    QSet<pid_t> linked;
    for (const pid_t client : clients)
        linked.unite(m_serverPIDsByClient.value(client));
    return linked;
}
