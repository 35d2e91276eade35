#pragma once

#include "Services/AccessibilityOptions.h"

#include <QObject>

// Where AccessibilityPreferences reads the display accommodations from.
//
// DesktopAccessibilitySource is the real one (the desktop portal's settings and the display's
// compositor); ManualAccessibilitySource is set by hand in tests.
class AccessibilitySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AccessibilitySource() override = default;

    // The options as they are now.
    virtual AccessibilityOptions read() = 0;

Q_SIGNALS:
    // Some display option may have changed; read() again.
    void optionsChanged();
};
