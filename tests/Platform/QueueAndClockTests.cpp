#include "Platform/ManualClock.h"
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOnItsNamedThread)
{
    SerialQueue queue(QStringLiteral("com.quillora.test"));
    std::vector<int> order;
    QString threadName;
    for (int i = 0; i < 200; ++i)
        queue.async([&order, i] { order.push_back(i); });
    queue.async([&] { threadName = QThread::currentThread()->objectName(); });
    // sync() waits for everything queued before it.
    std::size_t seen = 0;
    queue.sync([&] { seen = order.size(); });
    EXPECT_EQ(seen, 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(threadName, QStringLiteral("com.quillora.test"));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DestructionRunsWhatIsStillQueued)
{
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral("com.quillora.drain"));
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ManualClock, FiresTimersInDeadlineOrderWithoutSleeping)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::vector<QString> fired;
    auto debounce = clock.createTimer();
    debounce->setCallback([&] { fired.push_back(QStringLiteral("debounce@") + QString::number(start.msecsTo(clock.now()))); });
    auto tick = clock.createTimer();
    tick->setSingleShot(false);
    tick->setCallback([&] { fired.push_back(QStringLiteral("tick@") + QString::number(start.msecsTo(clock.now()))); });

    tick->start(1000ms);
    debounce->start(500ms);
    clock.advance(400ms);
    debounce->start(500ms);  // restarted: now due at 900 ms
    clock.advance(1600ms);
    tick->stop();
    clock.advance(5000ms);

    EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("debounce@900"), QStringLiteral("tick@1000"), QStringLiteral("tick@2000")}));
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(ManualClock, ATimerDestroyedInsideItsCallbackIsSafe)
{
    ManualClock clock;
    auto timer = clock.createTimer();
    int calls = 0;
    timer->setCallback([&] {
        ++calls;
        timer.reset();
    });
    timer->start(10ms);
    clock.advance(100ms);
    EXPECT_EQ(calls, 1);
}
