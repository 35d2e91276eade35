#include "Services/ProcessMetricsCore.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

constexpr std::uint64_t second = 1'000'000'000;
constexpr std::uint64_t memoryTotal = 1000;

// A process table of our own: parents, CPU times, memory and loopback links.
struct FakeSystem {
    QMap<pid_t, QList<pid_t>> children;
    QMap<pid_t, ProcessSnapshot> processes;
    QMap<pid_t, QList<pid_t>> servers;
    QMap<pid_t, QList<pid_t>> groups;

    void add(pid_t pid, std::uint64_t cpu, std::uint64_t memory = 0, std::optional<pid_t> parent = {})
    {
        processes.insert(pid, ProcessSnapshot{pid, cpu, memory});
        if (parent)
            children[*parent].append(pid);
    }
    void remove(pid_t pid)
    {
        processes.remove(pid);
        for (QList<pid_t>& list : children)
            list.removeAll(pid);
    }
    void setCPU(pid_t pid, std::uint64_t cpu) { processes[pid].totalCPUTimeNanos = cpu; }

    ProcessMetricsCore::Providers providers()
    {
        return {
            [this](pid_t pid) { return children.value(pid); },
            [this](pid_t pid) -> std::optional<ProcessSnapshot> {
                if (!processes.contains(pid))
                    return std::nullopt;
                return processes.value(pid);
            },
            [this](pid_t pid) { return servers.value(pid); },
            [this](pid_t pid) { return groups.value(pid); },
        };
    }
};

class MetricsCore : public testing::Test {
protected:
    FakeSystem system;
    ProcessMetricsCore core{system.providers(), memoryTotal, 1};
    MetricsSnapshot last;

    MetricsSnapshot sample(std::optional<pid_t> root, double uptime)
    {
        last = core.compute(root, uptime, last);
        return last;
    }
};

TEST_F(MetricsCore, FirstSampleHasNoCPUThenMeasuresTheInterval)
{
    system.add(100, 5 * second, 100);
    system.add(101, 1 * second, 50, 100);
    const MetricsSnapshot first = sample(100, 10);
    EXPECT_EQ(first.cpuUsage, 0);
    EXPECT_DOUBLE_EQ(first.ramUsage, 0.15);
    EXPECT_EQ(first.ramUsageBytes, 150u);
    EXPECT_DOUBLE_EQ(first.powerUsage, 0.2 * 0.15);

    system.setCPU(100, 5 * second + second / 4);
    system.setCPU(101, 1 * second + second / 4);
    const MetricsSnapshot next = sample(100, 11);
    EXPECT_DOUBLE_EQ(next.cpuUsage, 0.5);
    EXPECT_DOUBLE_EQ(next.powerUsage, 0.8 * 0.5 + 0.2 * 0.15);
    EXPECT_EQ(next.cpuSeries, (QList<double>{0, 0.5}));
}

TEST_F(MetricsCore, CPUIsCappedAtOneCoreAndTheElapsedTimeAtATenThousandth)
{
    system.add(100, 0);
    system.add(101, 0, 0, 100);
    sample(100, 10);
    system.setCPU(100, 2 * second);
    system.setCPU(101, 2 * second);
    const MetricsSnapshot busy = sample(100, 12);
    EXPECT_EQ(busy.cpuUsage, 1);
    EXPECT_GE(busy.powerUsage, 0.8);

    system.setCPU(100, 2 * second + 5'000);
    const MetricsSnapshot close = sample(100, 12.00005);
    EXPECT_DOUBLE_EQ(close.cpuUsage, 5'000.0 / (0.0001 * 1e9));
}

TEST_F(MetricsCore, NewChildrenCountAllTheirTimeAndEndedOnesNothing)
{
    system.add(100, 0);
    system.add(101, 0, 0, 100);
    sample(100, 10);
    // A child started since: its whole CPU time counts. A child that ended: nothing.
    system.add(102, second / 10, 0, 100);
    system.setCPU(101, 3 * second);
    system.remove(101);
    EXPECT_DOUBLE_EQ(sample(100, 11).cpuUsage, 0.1);
    // A counter that went backwards (a reused pid) adds nothing.
    system.setCPU(102, 0);
    EXPECT_EQ(sample(100, 12).cpuUsage, 0);
}

TEST_F(MetricsCore, NoRootAndAVanishedRootGiveZeros)
{
    system.add(100, 0, 400);
    sample(100, 10);
    system.setCPU(100, second / 2);
    // No root: zeros, and the CPU baseline is kept.
    const MetricsSnapshot none = sample(std::nullopt, 10.5);
    EXPECT_EQ(none.cpuUsage, 0);
    EXPECT_EQ(none.ramUsageBytes, 0u);
    EXPECT_DOUBLE_EQ(sample(100, 11).cpuUsage, 0.5);
    // A root that cannot be read (a shell that ended): zeros, and the baseline is forgotten,
    // so the next root's processes count as new ones, with all their CPU time.
    EXPECT_EQ(sample(999, 12).ramUsage, 0);
    EXPECT_DOUBLE_EQ(sample(100, 13).cpuUsage, 0.5);
    EXPECT_EQ(last.cpuSeries.size(), 5);
}

TEST_F(MetricsCore, LinkedServersJoinFromTheNextSampleAndStayWhileTheirClientRuns)
{
    system.add(100, 0);
    system.add(101, 0, 10, 100);  // the client, e.g. curl
    system.add(500, 50 * second, 200);  // a local server outside the tree
    system.add(501, 10 * second, 100, 500);  // its worker
    sample(100, 10);
    system.servers[101] = {500};
    // Joining: the server's time so far is not this interval's.
    const MetricsSnapshot joined = sample(100, 11);
    EXPECT_EQ(joined.cpuUsage, 0);
    EXPECT_EQ(joined.ramUsageBytes, 310u);
    system.setCPU(500, 50 * second + second / 2);
    system.setCPU(501, 10 * second + second / 4);
    EXPECT_DOUBLE_EQ(sample(100, 12).cpuUsage, 0.75);
    // The connection closed, the client still runs: the server stays.
    system.servers.remove(101);
    EXPECT_EQ(sample(100, 13).ramUsageBytes, 310u);
    // The client ended: its entry goes, and the server with it.
    system.remove(101);
    EXPECT_EQ(sample(100, 14).ramUsageBytes, 0u);
    EXPECT_FALSE(core.serverPIDsByClient().contains(101));
}

TEST_F(MetricsCore, AnExitedServerLeavesEveryClientsSetAndOwnAndTreePidsAreNotServers)
{
    system.add(100, 0);
    system.add(101, 0, 0, 100);
    system.add(102, 0, 0, 100);
    system.add(500, 0, 1);
    system.add(1, 0, 7);  // the application itself
    system.servers[101] = {500, 1, 102};
    system.servers[102] = {500};
    const MetricsSnapshot first = sample(100, 10);
    EXPECT_EQ(first.ramUsageBytes, 1u) << "the tree member 102 counts once and the application not at all";
    system.remove(500);
    sample(100, 11);
    EXPECT_EQ(core.serverPIDsByClient().value(101), (QSet<pid_t>{1, 102}));
    EXPECT_EQ(core.serverPIDsByClient().value(102), QSet<pid_t>{});
}

TEST_F(MetricsCore, TheRootsGroupIsPartOfTheTree)
{
    system.add(100, 0, 1);
    system.add(300, 0, 2);  // same group, not a child
    system.groups[100] = {300};
    EXPECT_EQ(sample(100, 10).ramUsageBytes, 3u);
}

TEST_F(MetricsCore, SeriesKeepTheNewestMaxSamples)
{
    system.add(100, 0);
    for (int i = 0; i < 30; ++i)
        sample(100, 10 + i);
    EXPECT_EQ(last.cpuSeries.size(), 28);
    core.setMaxSamples(8);
    sample(100, 50);
    EXPECT_EQ(last.cpuSeries.size(), 8);
    EXPECT_EQ(last.ramSeries.size(), 8);
    EXPECT_EQ(last.powerSeries.size(), 8);
}

} // namespace
