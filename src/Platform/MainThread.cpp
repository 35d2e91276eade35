#include "Platform/MainThread.h"

#include <QCoreApplication>

#include <mutex>

namespace {

// The application object while work may be posted to it. Cleared under the lock when its
// destruction begins, so that no post can reach it once it is going.
std::mutex applicationLock;
QObject* watchedApplication = nullptr;

void forgetApplication()
{
    const std::lock_guard guard(applicationLock);
    watchedApplication = nullptr;
}

} // namespace

void MainThread::watchApplication()
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    const std::lock_guard guard(applicationLock);
    if (watchedApplication == application)
        return;
    watchedApplication = application;
    // Post routines run at the start of the application object's destructor.
    qAddPostRoutine(forgetApplication);
}

void MainThread::postToApplication(std::function<void()> work)
{
    const std::lock_guard guard(applicationLock);
    if (watchedApplication)
        QMetaObject::invokeMethod(watchedApplication, std::move(work), Qt::QueuedConnection);
}
