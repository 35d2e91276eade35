#pragma once

#include "Platform/UserDefaultsStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's settings: typed values under string keys, read once where they are used and
// written back on every change.
//
// Values keep their type. A getter returns absent when the key is missing or holds another
// type, so a caller's "a stored value of the wrong type reads as the default" is simply
// `value(key).value_or(default)`. The one conversion allowed is integer to double.
//
// The process-wide instance is standard(); tests install an in-memory one with setStandard().
class UserDefaults final : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(std::unique_ptr<UserDefaultsStore> store, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The shared defaults; backed by ~/.config/Quillora/defaults.json unless replaced.
    static UserDefaults& standard();
    // Replaces the shared defaults (not owned); pass nullptr to go back to the file.
    static void setStandard(UserDefaults* defaults);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    std::optional<QVariantList> arrayValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    bool contains(const QString& key) const;
    // The stored value as it is, invalid when missing.
    QVariant value(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setDate(const QString& key, const QDateTime& value);
    void setArray(const QString& key, const QVariantList& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    void remove(const QString& key);

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void store(const QString& key, const QVariant& value);

    std::unique_ptr<UserDefaultsStore> m_store;
    QVariantMap m_values;
};
