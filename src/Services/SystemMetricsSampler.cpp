#include "Services/SystemMetricsSampler.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/ProcessGroupCache.h"
#include "Platform/ProcessInspection.h"
#include "Platform/SerialQueue.h"
#include "Services/LoopbackServerResolver.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <unistd.h>

SystemMetricsSampler::SystemMetricsSampler(QObject* parent)
    : SystemMetricsSampler(Seams{}, parent)
{
}

SystemMetricsSampler::SystemMetricsSampler(Seams seams, QObject* parent)
    : QObject(parent)
    , m_clock(seams.clock ? *seams.clock : Clock::system())
    , m_rootPIDProvider(std::move(seams.rootPIDProvider))
    , m_uptimeProvider(seams.uptimeProvider ? std::move(seams.uptimeProvider) : UptimeProvider(systemUptime))
    , m_samplingQueue(std::make_unique<SerialQueue>(QStringLiteral("com.quillora.systemmetricssampler")))
{
    ProcessMetricsCore::Providers providers;
    providers.children = seams.childPIDProvider ? std::move(seams.childPIDProvider)
                                                : ProcessMetricsCore::ChildPIDProvider(ProcessInspection::childPIDs);
    providers.snapshot = seams.snapshotProvider ? std::move(seams.snapshotProvider)
                                                : ProcessMetricsCore::SnapshotProvider(ProcessInspection::snapshot);
    if (seams.localServerProvider) {
        providers.localServers = std::move(seams.localServerProvider);
    } else {
        providers.localServers = [](pid_t pid) { return LoopbackServerResolver::shared().serverPIDs(pid); };
        providers.sampleStarted = [] { LoopbackServerResolver::shared().beginRound(); };
    }
    providers.sameGroup = seams.sameGroupProvider ? std::move(seams.sameGroupProvider)
                                                  : ProcessMetricsCore::GroupProvider([](pid_t pid) {
                                                        return ProcessGroupCache::shared().sameProcessGroupPIDs(pid);
                                                    });
    m_core = std::make_shared<ProcessMetricsCore>(std::move(providers),
                                                  seams.physicalMemoryBytes.value_or(physicalMemoryBytes()), ::getpid());
}

SystemMetricsSampler::~SystemMetricsSampler()
{
    m_timer.reset();
    // Waits for a sample in progress; its result is dropped with the events of this object.
    m_samplingQueue.reset();
}

double SystemMetricsSampler::systemUptime()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::uint64_t SystemMetricsSampler::physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void SystemMetricsSampler::start(double interval)
{
    stop();
    m_currentInterval = std::isfinite(interval) ? std::max(minimumInterval, interval) : 1.0;
    m_core->setMaxSamples(std::max(8, static_cast<int>(28.0 / m_currentInterval)));
    m_timer = m_clock.createTimer();
    m_timer->setSingleShot(false);
    m_timer->setCallback([this] { backgroundSample(); });
    if (m_isActive) {
        m_timer->start(std::chrono::milliseconds(std::llround(m_currentInterval * 1000)));
        sampleNow();
    } else {
        m_isTimerSuspended = true;
    }
}

void SystemMetricsSampler::stop()
{
    m_timer.reset();
    m_isTimerSuspended = false;
    m_core->resetCPUBaseline();
}

void SystemMetricsSampler::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    if (!m_timer) {
        if (active)
            m_isTimerSuspended = false;
        return;
    }
    if (active) {
        if (m_isTimerSuspended) {
            m_isTimerSuspended = false;
            m_timer->start(std::chrono::milliseconds(std::llround(m_currentInterval * 1000)));
        }
        sampleNow();
    } else if (!m_isTimerSuspended) {
        m_timer->stop();
        m_isTimerSuspended = true;
    }
}

void SystemMetricsSampler::updateRootPIDProvider(RootProcessProvider provider)
{
    m_rootPIDProvider = std::move(provider);
    m_core->resetCPUBaseline();
}

pid_t SystemMetricsSampler::rootPID() const
{
    const std::optional<pid_t> root = m_rootPIDProvider ? m_rootPIDProvider() : std::nullopt;
    return root.value_or(::getpid());
}

void SystemMetricsSampler::sampleNow()
{
    if (!m_isActive)
        return;
    publish(m_core->compute(rootPID(), m_uptimeProvider(), m_snapshot));
}

void SystemMetricsSampler::backgroundSample()
{
    if (!m_isActive)
        return;
    const pid_t root = rootPID();
    const double uptime = m_uptimeProvider();
    MetricsSnapshot previous = m_snapshot;
    m_samplingQueue->async([core = m_core, root, uptime, previous = std::move(previous), self = this] {
        const MetricsSnapshot result = core->compute(root, uptime, previous);
        MainThread::post(self, [self, result] { self->publish(result); });
    });
}

void SystemMetricsSampler::publish(const MetricsSnapshot& snapshot)
{
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged();
}
