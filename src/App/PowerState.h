#pragma once

#include <QMetaType>

// The power situation that the automatic renderer, frame-rate and reflection choices follow.
struct PowerState {
    // The machine draws power from an adapter, or nothing is known about its power source.
    bool isOnExternalPower = true;
    // The desktop's power-saving mode (the "power-saver" power profile) is on.
    bool isLowPowerModeEnabled = false;

    // External power with the power-saving mode off: the condition under which the automatic
    // renderer, frame rate and reflection take their richer form.
    bool isOnFullPower() const { return isOnExternalPower && !isLowPowerModeEnabled; }

    friend bool operator==(const PowerState&, const PowerState&) = default;
};

Q_DECLARE_METATYPE(PowerState)
