#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;

// The time source and timer factory behind every timing rule (debounces, idle ticks, delayed
// work). Production code uses Clock::system(); tests pass a ManualClock and advance it, so no
// test waits for real time.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time.
    virtual QDateTime now() const = 0;
    // A monotonic time in milliseconds, for measuring intervals.
    virtual qint64 monotonicMilliseconds() const = 0;
    // A new, stopped timer driven by this clock.
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;

    // The real clock: QDateTime::currentDateTimeUtc() and QTimer.
    static Clock& system();
};

// A timer made by a Clock. Its callback runs on the thread that owns the timer (the main
// thread in practice). Destroying the timer stops it.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;

    // Starts or restarts the timer: the callback runs after `interval`, then every `interval`
    // unless the timer is single-shot.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    void fire()
    {
        if (m_callback)
            m_callback();
    }

private:
    std::function<void()> m_callback;
    bool m_singleShot = true;
};
