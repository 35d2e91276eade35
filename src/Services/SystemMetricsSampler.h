#pragma once

#include "Services/MetricsSnapshot.h"
#include "Services/ProcessMetricsCore.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class Clock;
class ClockTimer;
class SerialQueue;

// The activity-metrics sampler behind the sidebar's footer: CPU, memory and an energy estimate
// of a process tree (the selected session's shell, or the application itself), sampled every
// interval on the queue "com.quillora.systemmetricssampler" and published as `snapshot`.
//
// States: stopped (no timer), running, and suspended (the application is inactive: the timer
// is kept but does not fire). start() samples at once when active; setActive(true) resumes and
// samples at once. The published series survive stop() and start(), so the histograms go on
// where they left off; the first sample after start(), stop() or a new root has CPU 0.
//
// Main thread only; the periodic samples are computed on the queue and published back here.
class SystemMetricsSampler final : public QObject {
    Q_OBJECT
    Q_PROPERTY(MetricsSnapshot snapshot READ snapshot NOTIFY snapshotChanged)

public:
    // Returns the process whose tree is measured; absent: the application itself.
    using RootProcessProvider = std::function<std::optional<pid_t>()>;
    // Seconds of system uptime (a monotonic time).
    using UptimeProvider = std::function<double()>;

    // What the sampler reads the system through; every member left empty takes the real one.
    struct Seams {
        RootProcessProvider rootPIDProvider;
        UptimeProvider uptimeProvider;
        ProcessMetricsCore::ChildPIDProvider childPIDProvider;
        ProcessMetricsCore::SnapshotProvider snapshotProvider;
        ProcessMetricsCore::LocalServerProvider localServerProvider;
        ProcessMetricsCore::GroupProvider sameGroupProvider;
        std::optional<std::uint64_t> physicalMemoryBytes;
        Clock* clock = nullptr;
    };

    static constexpr double minimumInterval = 0.25;

    explicit SystemMetricsSampler(QObject* parent = nullptr);
    explicit SystemMetricsSampler(Seams seams, QObject* parent = nullptr);
    ~SystemMetricsSampler() override;

    // (Re)starts periodic sampling every `interval` seconds (at least 0.25). The series keep
    // about 28 seconds of history: 28 / interval samples, at least 8.
    void start(double interval);
    // Stops sampling and forgets the previous CPU sample; the snapshot stays.
    void stop();
    // False suspends sampling; true resumes it with an immediate sample. Nothing when the
    // state does not change.
    void setActive(bool active);
    // Replaces the provider of the measured process tree and forgets the previous CPU sample.
    void updateRootPIDProvider(RootProcessProvider provider);
    // Takes one sample now, on this thread, and publishes it (not while inactive).
    void sampleNow();

    MetricsSnapshot snapshot() const { return m_snapshot; }
    bool isRunning() const { return m_timer != nullptr; }
    bool isActive() const { return m_isActive; }
    bool isTimerSuspended() const { return m_isTimerSuspended; }
    double interval() const { return m_currentInterval; }
    int maxSamples() const { return m_core->maxSamples(); }
    const ProcessMetricsCore& core() const { return *m_core; }

    // The real providers.
    static double systemUptime();
    static std::uint64_t physicalMemoryBytes();

Q_SIGNALS:
    void snapshotChanged();

private:
    void backgroundSample();
    pid_t rootPID() const;
    void publish(const MetricsSnapshot& snapshot);

    Clock& m_clock;
    RootProcessProvider m_rootPIDProvider;
    UptimeProvider m_uptimeProvider;
    std::shared_ptr<ProcessMetricsCore> m_core;
    std::unique_ptr<ClockTimer> m_timer;
    std::unique_ptr<SerialQueue> m_samplingQueue;
    MetricsSnapshot m_snapshot;
    bool m_isActive = true;
    bool m_isTimerSuspended = false;
    double m_currentInterval = 1.0;
};
