#pragma once

#include "Services/SessionForegroundJob.h"

#include <QList>
#include <QObject>
#include <QString>

// A session whose terminal runs a foreground job: its current name and the job.
struct RunningSessionJob {
    QString name;
    SessionForegroundJob job;

    friend bool operator==(const RunningSessionJob&, const RunningSessionJob&) = default;
};

// What the quit guard needs of the session store: the sessions running jobs, in sidebar order.
// The store is a QObject that declares this interface with Q_INTERFACES(RunningSessionJobsSource).
class RunningSessionJobsSource {
public:
    virtual ~RunningSessionJobsSource() = default;
    virtual QList<RunningSessionJob> runningSessionJobs() = 0;
};

#define RunningSessionJobsSource_iid "com.quillora.RunningSessionJobsSource"
Q_DECLARE_INTERFACE(RunningSessionJobsSource, RunningSessionJobsSource_iid)
