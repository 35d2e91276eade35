// Cost of one remote-client detection probe, and of decoding and sorting a remote listing.
//
//   BM_DetectionProbe/N/old  one probe (foreground group members from /proc, the choice among
//                            them with names and arguments) while N idle processes exist and a
//                            thread floods a pseudo-terminal; counter p99_ms is the 99th
//                            percentile of single probes; old=1 when the job is older than the
//                            N processes (the scan then lists all of /proc)
//   BM_GroupMembersTable/N   the same member scan through ProcessTable::members, for comparison
//   BM_ListingDecode/N       decode + sort of a listing block of N entries
#include "Platform/ProcessInfo.h"
#include "Platform/ProcessTable.h"
#include "Services/Remote/RemoteClientDetector.h"
#include "Services/Remote/RemoteListingDecoder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// N children that only wait, so that /proc holds N more processes; all killed on destruction.
class IdleProcesses {
public:
    explicit IdleProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::pause();
                ::_exit(0);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~IdleProcesses()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

// A fake ssh client (bash run under the name ssh) leading its own process group.
class FakeClientGroup {
public:
    FakeClientGroup()
    {
        const QString link = m_folder.filePath(QStringLiteral("ssh"));
        QFile::link(QStringLiteral("/bin/bash"), link);
        const QByteArray path = link.toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::execl(path.constData(), path.constData(), "-c", "sleep 600; :", "-p", "2222", "deploy@db1", nullptr);
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
        // Wait until the client runs its sleep, so that every probe sees the same group.
        for (int i = 0; i < 500 && ProcessInfo::groupMembers(m_pid).size() < 2; ++i)
            ::usleep(2000);
    }
    ~FakeClientGroup()
    {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t group() const { return m_pid; }

private:
    QTemporaryDir m_folder;
    pid_t m_pid = -1;
};

// A thread that writes into a pseudo-terminal as fast as another drains it.
class OutputFlood {
public:
    OutputFlood()
    {
        ::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr);
        m_writer = std::thread([this] {
            const std::vector<char> chunk(4096, 'x');
            while (!m_stop)
                (void)!::write(m_slave, chunk.data(), chunk.size());
        });
        m_reader = std::thread([this] {
            std::vector<char> buffer(65536);
            while (!m_stop)
                (void)!::read(m_master, buffer.data(), buffer.size());
        });
    }
    ~OutputFlood()
    {
        m_stop = true;
        ::close(m_slave);
        ::close(m_master);
        m_writer.join();
        m_reader.join();
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
    std::thread m_reader;
};

void BM_DetectionProbe(benchmark::State& state)
{
    // range(1) 1: the job started before the other processes, so its group id lies thousands
    // of ids back and the scan lists /proc; 0: the job is the newest, as right after a command.
    std::optional<FakeClientGroup> early;
    if (state.range(1))
        early.emplace();
    IdleProcesses idle(static_cast<int>(state.range(0)));
    std::optional<FakeClientGroup> late;
    if (!state.range(1))
        late.emplace();
    FakeClientGroup& client = early ? *early : *late;
    OutputFlood flood;
    const auto& reader = RemoteClientDetector::ProcessReader::live();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<pid_t> members = reader.groupMembers(client.group());
        auto found = RemoteClientDetector::detect(client.group(), members, reader);
        benchmark::DoNotOptimize(found);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!found)
            state.SkipWithError("the fake client was not found");
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty())
        state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["processes"] = static_cast<double>(QDir(QStringLiteral("/proc")).entryList(QDir::Dirs).size());
}
BENCHMARK(BM_DetectionProbe)
    ->Args({500, 0})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

void BM_GroupMembersTable(benchmark::State& state)
{
    IdleProcesses idle(static_cast<int>(state.range(0)));
    FakeClientGroup client;
    for (auto _ : state)
        benchmark::DoNotOptimize(ProcessTable::members(client.group()));
}
BENCHMARK(BM_GroupMembersTable)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(50);

QByteArray listingBlock(int count)
{
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        block += (i % 7 == 0 ? "d/" : "f/");
        block += (i % 3 == 0 ? "File" : "file") + QByteArray::number((i * 7919) % count) + ".txt";
        block += '\0';
    }
    block += "#/total=" + QByteArray::number(count) + '\0';
    return block;
}

void BM_ListingDecode(benchmark::State& state)
{
    const QByteArray block = listingBlock(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RemoteListingDecoder::decode(block, QStringLiteral("/home/u")));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListingDecode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
