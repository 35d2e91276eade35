#include "Platform/ManualClock.h"

#include <algorithm>
#include <limits>

class ManualClock::Timer final : public ClockTimer {
public:
    explicit Timer(ManualClock* clock)
        : m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }
    ~Timer() override
    {
        if (m_clock)
            std::erase(m_clock->m_timers, this);
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = std::max<qint64>(0, interval.count());
        m_deadline = m_clock ? m_clock->m_elapsed + m_interval : 0;
        m_order = m_clock ? ++m_clock->m_sequence : 0;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock* m_clock;
    qint64 m_interval = 0;
    qint64 m_deadline = 0;
    quint64 m_order = 0;
    bool m_active = false;

    void trigger()
    {
        if (isSingleShot()) {
            m_active = false;
        } else {
            m_deadline += std::max<qint64>(1, m_interval);
            m_order = ++m_clock->m_sequence;
        }
        fire();
    }
};

ManualClock::ManualClock(QDateTime start)
    : m_start(std::move(start))
{
}

ManualClock::~ManualClock()
{
    for (Timer* timer : m_timers)
        timer->m_clock = nullptr;
}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(m_elapsed + m_wallOffset);
}

std::unique_ptr<ClockTimer> ManualClock::createTimer()
{
    return std::make_unique<Timer>(this);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_elapsed + std::max<qint64>(0, by.count());
    for (;;) {
        Timer* next = nullptr;
        for (Timer* timer : m_timers) {
            if (!timer->m_active || timer->m_deadline > target)
                continue;
            if (!next || timer->m_deadline < next->m_deadline
                || (timer->m_deadline == next->m_deadline && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        m_elapsed = std::max(m_elapsed, next->m_deadline);
        next->trigger();
    }
    m_elapsed = target;
}

void ManualClock::setNow(const QDateTime& now)
{
    m_wallOffset = m_start.msecsTo(now) - m_elapsed;
}

int ManualClock::activeTimerCount() const
{
    return static_cast<int>(std::count_if(m_timers.begin(), m_timers.end(), [](Timer* t) { return t->m_active; }));
}
