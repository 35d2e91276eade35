#pragma once

#include <QString>
#include <QVariantMap>

// Where UserDefaults keeps its values. The map holds typed QVariants: bool, qint64, double,
// QString, QByteArray (data), QDateTime (date), QVariantList (array) and QVariantMap
// (dictionary), nested the same way.
class UserDefaultsStore {
public:
    virtual ~UserDefaultsStore() = default;

    // Everything stored so far; an unreadable store yields an empty map.
    virtual QVariantMap load() = 0;

    // Replaces everything stored with `values`.
    virtual void save(const QVariantMap& values) = 0;
};
