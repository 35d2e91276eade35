#pragma once

#include "Services/AccessibilitySource.h"

// Display accommodations set by hand; the test double of DesktopAccessibilitySource.
// setOptions() stores the options and sends optionsChanged(), also when nothing changed.
class ManualAccessibilitySource final : public AccessibilitySource {
    Q_OBJECT

public:
    explicit ManualAccessibilitySource(AccessibilityOptions options = {}, QObject* parent = nullptr);

    AccessibilityOptions read() override { return m_options; }
    void setOptions(const AccessibilityOptions& options);

private:
    AccessibilityOptions m_options;
};
