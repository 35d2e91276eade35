#pragma once

#include "Services/AccessibilityOptions.h"

#include <QObject>

#include <memory>

class AccessibilitySource;

// The desktop's display accommodations as observable flags, so that model code can react to
// them: Reduce Transparency decides the terminal appearance and whether the ambient
// reflection runs, Reduce Motion swaps animations for short neutral ones, Increase Contrast
// strengthens the chrome palette.
//
// The flags are read when the preferences are made and again on each change notification of
// the source; each change signal is sent only when its flag really changed. Main thread only.
class AccessibilityPreferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY reduceTransparencyChanged)
    Q_PROPERTY(bool increaseContrast READ increaseContrast NOTIFY increaseContrastChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    // Preferences read from `source`, which they own.
    explicit AccessibilityPreferences(std::unique_ptr<AccessibilitySource> source, QObject* parent = nullptr);
    ~AccessibilityPreferences() override;

    // The shared preferences of the desktop (DesktopAccessibilitySource), made on first use
    // and kept until the application object goes, unless replaced with setShared().
    static AccessibilityPreferences& shared();
    // Replaces the shared preferences (not owned); pass nullptr to go back to the desktop's.
    static void setShared(AccessibilityPreferences* preferences);

    bool reduceTransparency() const { return m_options.reduceTransparency; }
    bool increaseContrast() const { return m_options.increaseContrast; }
    bool reduceMotion() const { return m_options.reduceMotion; }
    AccessibilityOptions options() const { return m_options; }

    // Reads the source again and announces the flags that changed, in the order reduce
    // transparency, increase contrast, reduce motion.
    void refresh();

Q_SIGNALS:
    void reduceTransparencyChanged(bool reduceTransparency);
    void increaseContrastChanged(bool increaseContrast);
    void reduceMotionChanged(bool reduceMotion);

private:
    std::unique_ptr<AccessibilitySource> m_source;
    AccessibilityOptions m_options;
};
