// One activity-metrics sample with the real /proc readers, over process trees of several sizes,
// with idle processes outside the tree and with many TCP sockets on the machine. Reports the
// files opened per sample ("files/sample"), a figure that stays stable on a loaded machine.
//
// The processes and sockets are this benchmark's own: children forked here (and their
// children), stopped by pid at the end of each case.
#include "Platform/ProcFiles.h"
#include "Platform/ProcessTable.h"
#include "Services/LoopbackServerResolver.h"
#include "Services/SystemMetricsSampler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <linux/close_range.h>
#include <vector>

namespace {

// In a forked child: closes every descriptor above 2 but those in `keep`, so the benchmark's
// own sockets are not shared with its children.
void closeInheritedDescriptors(std::vector<int> keep = {})
{
    std::sort(keep.begin(), keep.end());
    int from = 3;
    for (const int fd : keep) {
        if (fd < from)
            continue;
        if (fd > from)
            ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(fd - 1), 0);
        from = fd + 1;
    }
    ::close_range(static_cast<unsigned>(from), ~0U, 0);
}

// A tree: a root in its own process group with `size - 1` children that wait. The root
// reports their pids through a pipe.
struct Tree {
    pid_t root = 0;
    std::vector<pid_t> children;

    // `socket`, when given, stays open in the root: a loopback connection of a tree member.
    explicit Tree(int size, int socket = -1)
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        root = ::fork();
        if (root == 0) {
            closeInheritedDescriptors({report[1], socket});
            ::setpgid(0, 0);
            ::signal(SIGCHLD, SIG_IGN);  // ended children are reaped by the kernel
            ::close(report[0]);
            for (int i = 1; i < size; ++i) {
                const pid_t child = ::fork();
                if (child == 0) {
                    closeInheritedDescriptors();
                    for (;;)
                        ::pause();
                }
                (void)::write(report[1], &child, sizeof child);
            }
            ::close(report[1]);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        pid_t child = 0;
        while (::read(report[0], &child, sizeof child) == sizeof child)
            children.push_back(child);
        ::close(report[0]);
    }
    ~Tree()
    {
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        ::kill(root, SIGKILL);
        ::waitpid(root, nullptr, 0);
    }
};

// Idle processes outside the tree.
struct Idle {
    std::vector<pid_t> pids;
    explicit Idle(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                closeInheritedDescriptors();
                for (;;)
                    ::pause();
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~Idle()
    {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// `count` established loopback connections held by this process (both ends), so the
// machine's socket table has about 2 × count rows more.
struct Sockets {
    std::vector<int> fds;
    explicit Sockets(int count)
    {
        if (count == 0)
            return;
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(listener, 4096);
        fds.push_back(listener);
        for (int i = 0; i < count; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                break;
            fds.push_back(client);
            const int accepted = ::accept(listener, nullptr, nullptr);
            if (accepted >= 0)
                fds.push_back(accepted);
        }
    }
    ~Sockets()
    {
        for (const int fd : fds)
            ::close(fd);
    }
};

void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The processes and sockets of one case. They stay for all the runs of the case (the library
// calls a case several times), so the loopback resolver's cache, which outlives a run, keeps
// naming a live listener; they are stopped when the next case begins.
struct Setup {
    int treeSize, idle, sockets;
    Sockets connections;
    Idle outside;
    Tree tree;

    Setup(int treeSize, int idle, int sockets)
        : treeSize(treeSize), idle(idle), sockets(sockets), connections(sockets), outside(idle),
          // With sockets, the root holds one of the connections, so the socket table is read.
          tree(treeSize, connections.fds.size() > 1 ? connections.fds[1] : -1)
    {
    }
};

std::unique_ptr<Setup> setup;

void runSamples(benchmark::State& state, int treeSize, int idle, int sockets)
{
    if (!setup || setup->treeSize != treeSize || setup->idle != idle || setup->sockets != sockets) {
        setup.reset();
        setup = std::make_unique<Setup>(treeSize, idle, sockets);
        LoopbackServerResolver::shared().reset();
    }
    const Tree* tree = &setup->tree;
    if (static_cast<int>(tree->children.size()) != treeSize - 1) {
        state.SkipWithError("could not start the process tree");
        return;
    }
    SystemMetricsSampler sampler;
    const pid_t root = tree->root;
    sampler.updateRootPIDProvider([root] { return std::optional<pid_t>(root); });
    sampler.start(60);  // one sample now; the timer stays out of the way
    std::uint64_t opened = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        const std::uint64_t before = ProcFiles::openCount();
        sampler.sampleNow();
        opened += ProcFiles::openCount() - before;
        ++samples;
    }
    sampler.stop();
    state.counters["files/sample"] = static_cast<double>(opened) / static_cast<double>(std::max<std::int64_t>(1, samples));
    state.counters["listener scans"] = LoopbackServerResolver::shared().scanCount();
    state.counters["linked servers"] = static_cast<double>(LoopbackServerResolver::shared().serverPIDs(tree->root).size());
    state.counters["machine processes"] = static_cast<double>(ProcessTable::allPIDs().size());
}

void BM_SampleTree(benchmark::State& state)
{
    runSamples(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
}
BENCHMARK(BM_SampleTree)
    ->ArgsProduct({{1, 10, 100, 1000}, {0, 500, 2000}})
    ->ArgNames({"tree", "idle"})
    ->Unit(benchmark::kMillisecond);

// The figure to hold: 50 processes in the tree on a machine of about 500.
void BM_SampleFiftyOnFiveHundred(benchmark::State& state)
{
    const int machine = static_cast<int>(ProcessTable::allPIDs().size());
    runSamples(state, 50, std::max(0, 500 - machine - 50), 0);
}
BENCHMARK(BM_SampleFiftyOnFiveHundred)->Unit(benchmark::kMillisecond);

void BM_SampleWithSockets(benchmark::State& state)
{
    runSamples(state, 10, 0, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SampleWithSockets)->Arg(100)->Arg(5000)->ArgName("sockets")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The last case's processes are stopped by pid before the application object goes.
    setup.reset();
    benchmark::Shutdown();
    return 0;
}
