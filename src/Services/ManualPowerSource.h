#pragma once

#include "Services/PowerSource.h"

// A power source set by hand; the test double of SystemPowerSource.
//
// A setter stores the value and, once observing has started, sends the change notification,
// also when the value did not change (a system notification may arrive without a change).
class ManualPowerSource final : public PowerSource {
    Q_OBJECT

public:
    explicit ManualPowerSource(PowerState state = {}, QObject* parent = nullptr);

    bool isOnExternalPower() override { return m_state.isOnExternalPower; }
    bool isLowPowerModeEnabled() override { return m_state.isLowPowerModeEnabled; }
    void startObservingPowerSource() override { m_observingPowerSource = true; }
    void startObservingLowPowerMode() override { m_observingLowPowerMode = true; }

    void setOnExternalPower(bool onExternalPower);
    void setLowPowerModeEnabled(bool enabled);

    bool isObservingPowerSource() const { return m_observingPowerSource; }
    bool isObservingLowPowerMode() const { return m_observingLowPowerMode; }

private:
    PowerState m_state;
    bool m_observingPowerSource = false;
    bool m_observingLowPowerMode = false;
};
