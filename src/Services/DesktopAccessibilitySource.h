#pragma once

#include "Services/AccessibilitySource.h"

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusVariant;

// The display accommodations of a Linux desktop.
//
// Contrast and motion come from the desktop portal's settings (org.freedesktop.portal.Settings
// on the session bus), read once when the source is made and then followed through its
// SettingChanged signal:
//   - org.freedesktop.appearance "contrast" 1 (high contrast) -> increaseContrast;
//   - org.freedesktop.appearance "reduced-motion" 1 -> reduceMotion;
//   - GNOME's org.gnome.desktop.a11y.interface "high-contrast" true -> increaseContrast;
//   - GNOME's org.gnome.desktop.interface "enable-animations" false -> reduceMotion;
//   - KDE's org.kde.kdeglobals.KDE "AnimationDurationFactor" 0 -> reduceMotion.
// Anything the portal does not offer is off. The desktops have no reduce-transparency switch;
// it is on when the display has no compositor (X11 without a compositing manager), since
// translucent windows then show garbage or black.
class DesktopAccessibilitySource final : public AccessibilitySource {
    Q_OBJECT

public:
    using CompositingProbe = std::function<std::optional<bool>()>;

    // The session bus and DisplayCompositing::isCompositing().
    explicit DesktopAccessibilitySource(QObject* parent = nullptr);
    // For tests: another bus (a disconnected one means no portal) and compositor probe.
    DesktopAccessibilitySource(const QDBusConnection& bus, CompositingProbe compositing, QObject* parent = nullptr);
    ~DesktopAccessibilitySource() override;

    AccessibilityOptions read() override;

    // The options that the portal settings (namespace -> key -> value) and the compositor
    // state (absent when unknown) give.
    static AccessibilityOptions optionsFrom(const QMap<QString, QVariantMap>& settings, std::optional<bool> compositing);

    // The portal namespaces read.
    static const QStringList& settingNamespaces();

private Q_SLOTS:
    void settingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void readPortalSettings();

    QDBusConnection m_bus;
    CompositingProbe m_compositing;
    QMap<QString, QVariantMap> m_settings;
    bool m_listening = false;
};
