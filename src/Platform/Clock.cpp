#include "Platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemTimer final : public ClockTimer {
public:
    SystemTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMilliseconds() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<SystemTimer>(); }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock& Clock::system()
{
    // Never destroyed: threads that outlive main() (an upload still being written at exit)
    // may still read it while the program ends.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}
