#include "Services/ManualPowerSource.h"

ManualPowerSource::ManualPowerSource(PowerState state, QObject* parent)
    : PowerSource(parent)
    , m_state(state)
{
}

void ManualPowerSource::setOnExternalPower(bool onExternalPower)
{
    m_state.isOnExternalPower = onExternalPower;
    if (m_observingPowerSource)
        Q_EMIT powerSourceChanged();
}

void ManualPowerSource::setLowPowerModeEnabled(bool enabled)
{
    m_state.isLowPowerModeEnabled = enabled;
    if (m_observingLowPowerMode)
        Q_EMIT lowPowerModeChanged();
}
