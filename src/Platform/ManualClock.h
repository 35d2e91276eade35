#pragma once

#include "Platform/Clock.h"

#include <QTimeZone>

#include <vector>

// A clock that only moves when told to; the test double of Clock::system().
//
// advance() moves time forward and runs every timer that falls due on the way, in the order
// of their deadlines (timers with the same deadline in the order they were started), with
// now() reading each timer's deadline while its callback runs.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMilliseconds() const override { return m_elapsed; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    // Moves the wall clock alone (as when the user changes the time), firing nothing.
    void setNow(const QDateTime& now);

    // Timers currently running.
    int activeTimerCount() const;

private:
    class Timer;
    friend class Timer;

    QDateTime m_start;
    qint64 m_elapsed = 0;
    qint64 m_wallOffset = 0;
    quint64 m_sequence = 0;
    std::vector<Timer*> m_timers;
};
