#pragma once

#include "Services/PowerSource.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QDBusServiceWatcher;

// The machine's power situation on a Linux desktop.
//
// External power is UPower's `OnBattery` property (org.freedesktop.UPower on the system bus),
// watched through its property-change signal. Without UPower the kernel's power-supply folder
// is read instead (a system battery that is discharging while no adapter is online means
// battery power) and polled while observing, since sysfs sends no change events. With neither
// the machine counts as externally powered.
//
// The power-saving mode is power-profiles-daemon's active profile being "power-saver", asked
// of org.freedesktop.UPower.PowerProfiles and then of its older name net.hadess.PowerProfiles;
// off when neither answers.
class SystemPowerSource final : public PowerSource {
    Q_OBJECT

public:
    explicit SystemPowerSource(QObject* parent = nullptr);
    // For tests: another bus (a disconnected one means no D-Bus), power-supply folder and clock.
    SystemPowerSource(const QDBusConnection& bus, const QString& supplyFolder, Clock& clock, QObject* parent = nullptr);
    ~SystemPowerSource() override;

    bool isOnExternalPower() override;
    bool isLowPowerModeEnabled() override;
    void startObservingPowerSource() override;
    void startObservingLowPowerMode() override;

    // External power by the power-supply folder alone (normally /sys/class/power_supply):
    // false only when a system battery or UPS is discharging and no adapter is online;
    // peripheral batteries (scope "Device") do not count.
    static bool isOnExternalPowerBySupplyFolder(const QString& folder);

    // How often the power-supply folder is read while UPower is absent.
    static constexpr int supplyPollMilliseconds = 10'000;

private Q_SLOTS:
    void upowerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void profilesPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    std::optional<bool> readUPowerOnBattery() const;
    void upowerOwnerChanged(const QString& newOwner);
    void pollSupplyFolder();

    QDBusConnection m_bus;
    QString m_supplyFolder;
    Clock& m_clock;
    bool m_observingPowerSource = false;
    bool m_observingLowPowerMode = false;
    QDBusServiceWatcher* m_upowerWatcher = nullptr;
    QDBusServiceWatcher* m_profilesWatcher = nullptr;
    std::unique_ptr<ClockTimer> m_supplyPoll;
    bool m_lastPolledExternal = true;
};
