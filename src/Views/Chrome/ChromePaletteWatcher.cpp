#include "Views/Chrome/ChromePaletteWatcher.h"

#include "Services/AccessibilityPreferences.h"

#include <QCoreApplication>
#include <QEvent>

ChromePaletteWatcher::ChromePaletteWatcher()
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(&AccessibilityPreferences::shared(), &AccessibilityPreferences::increaseContrastChanged, this,
            &ChromePaletteWatcher::schedule);
}

ChromePaletteWatcher& ChromePaletteWatcher::shared()
{
    // Parented to the application, so that it goes with it.
    static ChromePaletteWatcher* watcher = [] {
        auto* made = new ChromePaletteWatcher;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *watcher;
}

void ChromePaletteWatcher::whenChanged(const QObject* context, std::function<void()> apply)
{
    connect(&shared(), &ChromePaletteWatcher::changed, context, std::move(apply));
}

bool ChromePaletteWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // The application hears of a new palette first, before its widgets have it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        schedule();
    return QObject::eventFilter(watched, event);
}

void ChromePaletteWatcher::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}
