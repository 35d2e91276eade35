#include "Platform/MemoryDefaultsStore.h"

MemoryDefaultsStore::MemoryDefaultsStore(QVariantMap initial)
    : m_values(std::move(initial))
{
}

QVariantMap MemoryDefaultsStore::load()
{
    return m_values;
}

void MemoryDefaultsStore::save(const QVariantMap& values)
{
    m_values = values;
    ++m_saveCount;
}
