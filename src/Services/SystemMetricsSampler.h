#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <sys/types.h>

// The activity-metrics sampler behind the sidebar's footer: CPU, memory and an energy estimate
// of a session's process tree (or of the application's own), sampled periodically on the
// queue "com.quillora.systemmetricssampler".
//
// This is the sampler's outline as the settings model and the main window drive it: it keeps
// its interval, its running and active states and the root-process provider, and takes no
// samples until the activity metrics fill it in.
//
// Main thread only.
class SystemMetricsSampler final : public QObject {
    Q_OBJECT

public:
    // Returns the process whose tree is measured; absent: the application itself.
    using RootProcessProvider = std::function<std::optional<pid_t>()>;

    static constexpr double minimumInterval = 0.25;

    explicit SystemMetricsSampler(QObject* parent = nullptr);
    ~SystemMetricsSampler() override;

    // (Re)starts periodic sampling every `interval` seconds (at least 0.25).
    void start(double interval);
    void stop();
    // False suspends sampling; true resumes it. Nothing when the state does not change.
    void setActive(bool active);
    // Replaces the provider of the measured process tree.
    void updateRootPIDProvider(RootProcessProvider provider);

    bool isRunning() const { return m_isRunning; }
    bool isActive() const { return m_isActive; }
    double interval() const { return m_interval; }

private:
    bool m_isRunning = false;
    bool m_isActive = true;
    double m_interval = 1.0;
    RootProcessProvider m_rootProcessProvider;
};
