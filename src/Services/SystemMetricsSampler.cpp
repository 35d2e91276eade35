#include "Services/SystemMetricsSampler.h"

#include <algorithm>

SystemMetricsSampler::SystemMetricsSampler(QObject* parent)
    : QObject(parent)
{
}

SystemMetricsSampler::~SystemMetricsSampler() = default;

void SystemMetricsSampler::start(double interval)
{
    m_interval = std::max(interval, minimumInterval);
    m_isRunning = true;
}

void SystemMetricsSampler::stop()
{
    m_isRunning = false;
}

void SystemMetricsSampler::setActive(bool active)
{
    m_isActive = active;
}

void SystemMetricsSampler::updateRootPIDProvider(RootProcessProvider provider)
{
    m_rootProcessProvider = std::move(provider);
}
