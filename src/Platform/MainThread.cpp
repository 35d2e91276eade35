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

void watchApplication()
{
    QCoreApplication* const application = QCoreApplication::instance();
    const std::lock_guard guard(applicationLock);
    watchedApplication = application;
    // Post routines run at the start of the application object's destructor.
    qAddPostRoutine(forgetApplication);
}

} // namespace

// Runs as each application object is made (at once, should one exist already).
Q_COREAPP_STARTUP_FUNCTION(watchApplication)

void MainThread::postToApplication(std::function<void()> work)
{
    const std::lock_guard guard(applicationLock);
    if (watchedApplication)
        QMetaObject::invokeMethod(watchedApplication, std::move(work), Qt::QueuedConnection);
}
