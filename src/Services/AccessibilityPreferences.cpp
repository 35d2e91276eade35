#include "Services/AccessibilityPreferences.h"

#include "Services/AccessibilitySource.h"
#include "Services/DesktopAccessibilitySource.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

AccessibilityPreferences*& installedShared()
{
    static AccessibilityPreferences* installed = nullptr;
    return installed;
}

} // namespace

AccessibilityPreferences::AccessibilityPreferences(std::unique_ptr<AccessibilitySource> source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    Q_ASSERT(m_source);
    m_options = m_source->read();
    connect(m_source.get(), &AccessibilitySource::optionsChanged, this, &AccessibilityPreferences::refresh);
}

AccessibilityPreferences::~AccessibilityPreferences()
{
    if (installedShared() == this)
        installedShared() = nullptr;
}

AccessibilityPreferences& AccessibilityPreferences::shared()
{
    if (AccessibilityPreferences* installed = installedShared())
        return *installed;
    // Owned by the application object, so its D-Bus subscription ends while the connection
    // still exists; a later call (after the application object) makes a fresh one.
    static QPointer<AccessibilityPreferences> desktop;
    if (!desktop)
        desktop = new AccessibilityPreferences(std::make_unique<DesktopAccessibilitySource>(), QCoreApplication::instance());
    return *desktop;
}

void AccessibilityPreferences::setShared(AccessibilityPreferences* preferences)
{
    installedShared() = preferences;
}

void AccessibilityPreferences::refresh()
{
    const AccessibilityOptions previous = m_options;
    m_options = m_source->read();
    if (m_options.reduceTransparency != previous.reduceTransparency)
        Q_EMIT reduceTransparencyChanged(m_options.reduceTransparency);
    if (m_options.increaseContrast != previous.increaseContrast)
        Q_EMIT increaseContrastChanged(m_options.increaseContrast);
    if (m_options.reduceMotion != previous.reduceMotion)
        Q_EMIT reduceMotionChanged(m_options.reduceMotion);
}
