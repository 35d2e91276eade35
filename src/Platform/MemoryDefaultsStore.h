#pragma once

#include "Platform/UserDefaultsStore.h"

// Keeps user defaults in memory only; the test double of JsonDefaultsStore.
class MemoryDefaultsStore final : public UserDefaultsStore {
public:
    explicit MemoryDefaultsStore(QVariantMap initial = {});

    QVariantMap load() override;
    void save(const QVariantMap& values) override;

    // How many times save() was called (tests check that a change was written back).
    int saveCount() const { return m_saveCount; }
    const QVariantMap& saved() const { return m_values; }

private:
    QVariantMap m_values;
    int m_saveCount = 0;
};
