#include "Services/ManualAccessibilitySource.h"

ManualAccessibilitySource::ManualAccessibilitySource(AccessibilityOptions options, QObject* parent)
    : AccessibilitySource(parent)
    , m_options(options)
{
}

void ManualAccessibilitySource::setOptions(const AccessibilityOptions& options)
{
    m_options = options;
    Q_EMIT optionsChanged();
}
