#pragma once

#include "Platform/DirectoryMonitor.h"

#include <QList>

// A DirectoryMonitor driven by the test: deliver() hands a batch to the callback at once, on
// the calling thread, while the monitor runs. Every fake made by factory() is listed in
// `made`, so a test reaches the monitors that the code under test created.
class FakeDirectoryMonitor final : public DirectoryMonitor {
public:
    FakeDirectoryMonitor(QString path, Callback callback, double latency);
    ~FakeDirectoryMonitor() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    // Delivers a batch when running; returns whether it did.
    bool deliver(const QStringList& paths, quint32 flags = 0);

    QString path() const { return m_path; }
    double latency() const { return m_latency; }
    int startCount() const { return m_startCount; }

    // A factory that records each monitor it makes in `made` (cleared when one is destroyed).
    static Factory factory(QList<FakeDirectoryMonitor*>* made);

private:
    QString m_path;
    Callback m_callback;
    double m_latency;
    bool m_running = false;
    int m_startCount = 0;
    QList<FakeDirectoryMonitor*>* m_registry = nullptr;
};
