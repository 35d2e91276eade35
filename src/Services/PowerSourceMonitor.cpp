#include "Services/PowerSourceMonitor.h"

#include "Services/PowerSource.h"
#include "Services/SystemPowerSource.h"

PowerSourceMonitor::PowerSourceMonitor(PowerState initial, QObject* parent)
    : PowerSourceMonitor(initial, std::make_unique<SystemPowerSource>(), parent)
{
}

PowerSourceMonitor::PowerSourceMonitor(PowerState initial, std::unique_ptr<PowerSource> source, QObject* parent)
    : QObject(parent)
    , m_state(initial)
    , m_source(std::move(source))
{
    Q_ASSERT(m_source);
}

// The source's notifications end with it: it is owned here, and connections to a destroyed
// receiver or from a destroyed sender are dropped by Qt.
PowerSourceMonitor::~PowerSourceMonitor() = default;

bool PowerSourceMonitor::readIsOnExternalPower()
{
    SystemPowerSource source;
    return source.isOnExternalPower();
}

bool PowerSourceMonitor::readIsLowPowerModeEnabled()
{
    SystemPowerSource source;
    return source.isLowPowerModeEnabled();
}

void PowerSourceMonitor::startObservingPowerSource()
{
    if (m_observingPowerSource)
        return;
    m_observingPowerSource = true;
    connect(m_source.get(), &PowerSource::powerSourceChanged, this, &PowerSourceMonitor::powerSourceDidChange);
    m_source->startObservingPowerSource();
}

void PowerSourceMonitor::startObservingLowPowerMode()
{
    if (m_observingLowPowerMode)
        return;
    m_observingLowPowerMode = true;
    // A notification sent from another thread is delivered here on the monitor's thread.
    connect(m_source.get(), &PowerSource::lowPowerModeChanged, this, &PowerSourceMonitor::lowPowerModeDidChange);
    m_source->startObservingLowPowerMode();
}

void PowerSourceMonitor::update(const PowerState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

void PowerSourceMonitor::powerSourceDidChange()
{
    update(PowerState{m_source->isOnExternalPower(), m_state.isLowPowerModeEnabled});
}

void PowerSourceMonitor::lowPowerModeDidChange()
{
    update(PowerState{m_state.isOnExternalPower, m_source->isLowPowerModeEnabled()});
}
