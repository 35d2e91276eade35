#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// A background queue that runs tasks one at a time, in the order they were queued, on its own
// thread named after the queue's label ("com.quillora.sessionpersistence").
//
// async() queues a task and returns at once. sync() queues a task and waits until it ran,
// so it also waits for every task queued before it. sync() must never be called from a task
// on the same queue (that would wait for itself); it asserts in debug builds and runs the
// task inline in release builds.
//
// Results go back to the main thread with MainThread::post().
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs the tasks still queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    void async(std::function<void()> task);
    void sync(const std::function<void()>& task);

    // True when called from one of this queue's tasks.
    bool isCurrent() const;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};
