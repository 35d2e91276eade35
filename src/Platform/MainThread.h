#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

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

} // namespace MainThread
