#pragma once

#include "App/PowerState.h"

#include <QObject>

// Where the power situation comes from: the machine's power supply and the desktop's
// power-saving mode. PowerSourceMonitor reads it and listens for its change notifications.
//
// SystemPowerSource is the real one (UPower and power-profiles-daemon over D-Bus, with the
// kernel's power-supply folder as fallback); ManualPowerSource is set by hand in tests.
class PowerSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PowerSource() override = default;

    // Whether power comes from outside (an adapter); true when nothing is known.
    virtual bool isOnExternalPower() = 0;
    // Whether the power-saving mode is on.
    virtual bool isLowPowerModeEnabled() = 0;

    // Start sending powerSourceChanged() / lowPowerModeChanged(). Calling again does nothing.
    virtual void startObservingPowerSource() = 0;
    virtual void startObservingLowPowerMode() = 0;

    // Both readings at once.
    PowerState readState() { return PowerState{isOnExternalPower(), isLowPowerModeEnabled()}; }

Q_SIGNALS:
    // The power supply may have changed (like a system notification, it may also come when
    // nothing changed); read isOnExternalPower() again.
    void powerSourceChanged();
    // The power-saving mode may have changed; read isLowPowerModeEnabled() again.
    void lowPowerModeChanged();
};
