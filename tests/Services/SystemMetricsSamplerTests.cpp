#include "Services/SystemMetricsSampler.h"

#include "Platform/ManualClock.h"
#include "Platform/ProcessInspection.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t second = 1'000'000'000;

// A sampler on a fake process table whose root process burns CPU as the test says.
class SamplerWithFakes : public testing::Test {
protected:
    ManualClock clock;
    double uptime = 100;
    pid_t root = 100;
    QMap<pid_t, std::uint64_t> cpu{{100, 0}, {200, 0}};
    int samples = 0;
    std::unique_ptr<SystemMetricsSampler> sampler;

    void SetUp() override
    {
        SystemMetricsSampler::Seams seams;
        seams.clock = &clock;
        seams.rootPIDProvider = [this] { return std::optional<pid_t>(root); };
        seams.uptimeProvider = [this] { return uptime; };
        seams.childPIDProvider = [](pid_t) { return QList<pid_t>{}; };
        seams.sameGroupProvider = [](pid_t) { return QList<pid_t>{}; };
        seams.localServerProvider = [](pid_t) { return QList<pid_t>{}; };
        seams.snapshotProvider = [this](pid_t pid) -> std::optional<ProcessSnapshot> {
            ++samples;
            if (!cpu.contains(pid))
                return std::nullopt;
            return ProcessSnapshot{pid, cpu.value(pid), 1024};
        };
        seams.physicalMemoryBytes = 4096;
        sampler = std::make_unique<SystemMetricsSampler>(seams);
    }

    // One tick of the timer: a second later, computed on the queue and published here.
    void tick(double busyShare)
    {
        cpu[root] += static_cast<std::uint64_t>(busyShare * static_cast<double>(second));
        uptime += sampler->interval();
        QSignalSpy published(sampler.get(), &SystemMetricsSampler::snapshotChanged);
        clock.advance(std::chrono::milliseconds(std::llround(sampler->interval() * 1000)));
        ASSERT_TRUE(published.wait(60000));
    }
};

TEST_F(SamplerWithFakes, IntervalsKeepAboutTwentyEightSecondsOfHistory)
{
    const struct {
        double requested, interval;
        int samples;
    } cases[] = {{0.1, 0.25, 112}, {0.5, 0.5, 56}, {1, 1, 28}, {2, 2, 14}, {3, 3, 9}, {5, 5, 8}};
    for (const auto& c : cases) {
        sampler->start(c.requested);
        EXPECT_EQ(sampler->interval(), c.interval) << c.requested;
        EXPECT_EQ(sampler->maxSamples(), c.samples) << c.requested;
    }
}

TEST_F(SamplerWithFakes, StartSamplesAtOnceThenEveryTick)
{
    sampler->start(1);
    EXPECT_EQ(sampler->snapshot().cpuSeries.size(), 1);
    EXPECT_EQ(sampler->snapshot().cpuUsage, 0);
    EXPECT_DOUBLE_EQ(sampler->snapshot().powerUsage, 0.2 * sampler->snapshot().ramUsage);
    tick(0.5);
    EXPECT_DOUBLE_EQ(sampler->snapshot().cpuUsage, 0.5);
    tick(0.25);
    EXPECT_EQ(sampler->snapshot().cpuSeries, (QList<double>{0, 0.5, 0.25}));

    // A new root: the first sample after it reads 0.
    sampler->updateRootPIDProvider([] { return std::optional<pid_t>(200); });
    root = 200;
    tick(1);
    EXPECT_EQ(sampler->snapshot().cpuUsage, 0);
    tick(1);
    EXPECT_EQ(sampler->snapshot().cpuUsage, 1);

    // Stop keeps the series; a new start goes on from them with CPU 0, trimmed to the new length.
    sampler->stop();
    EXPECT_FALSE(sampler->isRunning());
    EXPECT_EQ(sampler->snapshot().cpuSeries.size(), 5);
    sampler->start(5);
    EXPECT_EQ(sampler->snapshot().cpuUsage, 0);
    EXPECT_EQ(sampler->snapshot().cpuSeries.size(), 6);
}

TEST_F(SamplerWithFakes, AnInactiveApplicationIsNotSampled)
{
    sampler->setActive(false);
    sampler->start(1);
    EXPECT_TRUE(sampler->isTimerSuspended());
    EXPECT_TRUE(sampler->snapshot().cpuSeries.isEmpty());
    clock.advance(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(samples, 0);

    sampler->setActive(true);
    EXPECT_FALSE(sampler->isTimerSuspended());
    EXPECT_EQ(sampler->snapshot().cpuSeries.size(), 1);
    sampler->setActive(true);
    EXPECT_EQ(sampler->snapshot().cpuSeries.size(), 1) << "a second activation samples nothing";

    sampler->setActive(false);
    const int before = samples;
    clock.advance(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(samples, before);
}

TEST_F(SamplerWithFakes, NoReadableRootGivesZeros)
{
    root = 999;
    sampler->updateRootPIDProvider([] { return std::optional<pid_t>(999); });
    sampler->start(1);
    EXPECT_EQ(sampler->snapshot().ramUsageBytes, 0u);
    EXPECT_EQ(sampler->snapshot().cpuSeries, QList<double>{0});
}

// The real system: a child busy on one core, and local servers outside the tree. Each child
// leads its own process group (set on both sides of the fork, so no sample sees it in ours):
// a tree rooted at one of them holds neither this test process nor the other children.
class Child {
public:
    template <typename Body>
    explicit Child(Body body)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            body();
            ::_exit(0);
        }
        ::setpgid(m_pid, m_pid);
    }
    ~Child()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

std::uint64_t cpuOf(pid_t pid)
{
    const std::optional<ProcessSnapshot> snapshot = ProcessInspection::snapshot(pid);
    return snapshot ? snapshot->totalCPUTimeNanos : 0;
}

TEST(SystemMetricsSamplerLive, ABusyChildReadsOneCore)
{
    Child busy([] {
        volatile unsigned long spin = 0;
        for (;;)
            spin = spin + 1;
    });
    SystemMetricsSampler sampler;
    const pid_t busyPid = busy.pid();
    sampler.updateRootPIDProvider([busyPid] { return std::optional<pid_t>(busyPid); });
    // The child's CPU time and the clock read just before and just after each of the two
    // samples bracket what the sampler can have measured, however loaded the machine is.
    const std::uint64_t cpuBeforeFirst = cpuOf(busyPid);
    const double beforeFirst = SystemMetricsSampler::systemUptime();
    sampler.start(60);  // the timer stays out of the way; the samples are taken here
    const double afterFirst = SystemMetricsSampler::systemUptime();
    const std::uint64_t cpuAfterFirst = cpuOf(busyPid);
    EXPECT_EQ(sampler.snapshot().cpuUsage, 0);
    // Wait until the child has had half a second of CPU.
    QTRY_VERIFY_WITH_TIMEOUT(cpuOf(busyPid) - cpuAfterFirst >= second / 2, 20000);
    const std::uint64_t cpuBeforeSecond = cpuOf(busyPid);
    const double beforeSecond = SystemMetricsSampler::systemUptime();
    sampler.sampleNow();
    const double afterSecond = SystemMetricsSampler::systemUptime();
    const std::uint64_t cpuAfterSecond = cpuOf(busyPid);
    const double lowest = static_cast<double>(cpuBeforeSecond - cpuAfterFirst) / 1e9 / (afterSecond - beforeFirst);
    const double highest = static_cast<double>(cpuAfterSecond - cpuBeforeFirst) / 1e9 / (beforeSecond - afterFirst);
    // A clock tick (10 ms) of rounding on either reading.
    EXPECT_GE(sampler.snapshot().cpuUsage, std::min(1.0, lowest) - 0.05);
    EXPECT_LE(sampler.snapshot().cpuUsage, std::min(1.0, highest) + 0.05);
    // On a quiet machine that is one core.
    EXPECT_GT(sampler.snapshot().cpuUsage, 0.1);
    EXPECT_LE(sampler.snapshot().cpuUsage, 1.0);
    EXPECT_GT(sampler.snapshot().ramUsageBytes, 0u);
    sampler.stop();
}

int listenOn(bool ipv6, std::uint16_t& port)
{
    const int listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage {};
    socklen_t length;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *address;
    }
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&storage), length), 0);
    EXPECT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&storage), &length);
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return listener;
}

bool connectTo(bool ipv6, std::uint16_t port)
{
    const int client = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage storage {};
    socklen_t length;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        address->sin6_port = htons(port);
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address->sin_port = htons(port);
        length = sizeof *address;
    }
    return ::connect(client, reinterpret_cast<sockaddr*>(&storage), length) == 0;
}

TEST(SystemMetricsSamplerLive, LoopbackServersATreeMemberTalksToJoinTheTree)
{
    std::uint16_t port4 = 0;
    std::uint16_t port6 = 0;
    const int listener4 = listenOn(false, port4);
    const int listener6 = listenOn(true, port6);
    const auto serve = [](int listener) {
        return [listener] {
            for (;;)
                (void)::accept(listener, nullptr, nullptr);
        };
    };
    Child server4(serve(listener4));
    Child server6(serve(listener6));
    ::close(listener4);
    ::close(listener6);

    // The tree's root waits for a byte, then connects to both servers and says so.
    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    Child client([&] {
        char byte;
        if (::read(go[0], &byte, 1) != 1)
            return;
        const char ok = connectTo(false, port4) && connectTo(true, port6) ? 'y' : 'n';
        (void)::write(done[1], &ok, 1);
        for (;;)
            ::pause();
    });
    ::close(go[0]);
    ::close(done[1]);

    SystemMetricsSampler sampler;
    const pid_t root = client.pid();
    sampler.updateRootPIDProvider([root] { return std::optional<pid_t>(root); });
    sampler.start(60);
    const std::uint64_t alone = sampler.snapshot().ramUsageBytes;
    EXPECT_TRUE(sampler.core().serverPIDsByClient().isEmpty());

    ASSERT_EQ(::write(go[1], "x", 1), 1);
    char answer = 0;
    ASSERT_EQ(::read(done[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    sampler.sampleNow();
    EXPECT_EQ(sampler.core().serverPIDsByClient().value(root), (QSet<pid_t>{server4.pid(), server6.pid()}));
    EXPECT_GT(sampler.snapshot().ramUsageBytes, alone);
    sampler.stop();
    ::close(go[1]);
    ::close(done[0]);
}

} // namespace
