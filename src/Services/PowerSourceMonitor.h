#pragma once

#include "App/PowerState.h"

#include <QObject>

#include <memory>

class PowerSource;

// Keeps the power situation (external power, power-saving mode) as an observable PowerState
// for the automatic renderer, frame-rate and reflection choices of the settings model.
//
// The creator reads the initial state, creates the monitor with it and then starts both
// observations at once:
//
//     auto source = std::make_unique<SystemPowerSource>();
//     const PowerState initial = source->readState();
//     auto* monitor = new PowerSourceMonitor(initial, std::move(source), this);
//     monitor->startObservingPowerSource();
//     monitor->startObservingLowPowerMode();
//
// stateChanged() is sent only when the state really changes. Main thread only.
class PowerSourceMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(PowerState state READ state NOTIFY stateChanged)

public:
    // A monitor of the system's power source (SystemPowerSource).
    explicit PowerSourceMonitor(PowerState initial, QObject* parent = nullptr);
    // A monitor of `source`, which it owns.
    PowerSourceMonitor(PowerState initial, std::unique_ptr<PowerSource> source, QObject* parent = nullptr);
    ~PowerSourceMonitor() override;

    // Whether the machine draws power from outside right now, asked of the system; true when
    // no power-source information exists. Needs no monitor.
    static bool readIsOnExternalPower();
    // Whether the power-saving profile is active right now, asked of the system.
    static bool readIsLowPowerModeEnabled();

    PowerState state() const { return m_state; }
    PowerSource& source() const { return *m_source; }

    // On each power-supply notification: re-read external power, keep the power-saving flag.
    void startObservingPowerSource();
    // On each power-saving notification: re-read the flag, keep external power.
    void startObservingLowPowerMode();

    // Sets the state unless it equals the current one.
    void update(const PowerState& state);

Q_SIGNALS:
    void stateChanged(const PowerState& state);

private:
    void powerSourceDidChange();
    void lowPowerModeDidChange();

    PowerState m_state;
    std::unique_ptr<PowerSource> m_source;
    bool m_observingPowerSource = false;
    bool m_observingLowPowerMode = false;
};
