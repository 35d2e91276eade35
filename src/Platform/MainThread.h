#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// Hands work from a background thread to the main thread.
namespace MainThread {

// Runs `work` on `context`'s thread (the main thread for model objects) from its event loop,
// and only if `context` still exists by then.
template <typename Work>
void post(QObject* context, Work&& work)
{
    QMetaObject::invokeMethod(
        context,
        [guard = QPointer<QObject>(context), work = std::forward<Work>(work)]() mutable {
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

// Runs `work` on the main thread from its event loop, through the application object, from
// any thread; dropped when the application object is gone by then or being destroyed, as when
// a background task reports while the program exits.
void postToApplication(std::function<void()> work);

} // namespace MainThread
