#pragma once

#include "Platform/UserDefaultsStore.h"

#include <QJsonValue>

// Keeps user defaults in one JSON file (~/.config/Quillora/defaults.json), written atomically.
//
// Every value is stored with its type, so a value written as a bool never reads back as a
// string:
//
//     { "values" : { "terminalFontSize" : { "type" : "double", "value" : 13 } }, "version" : 1 }
//
// Types: bool, integer, double, string, data (Base64), date (ISO 8601, UTC), array and
// dictionary (whose elements are typed the same way). An entry of unknown type is skipped.
class JsonDefaultsStore final : public UserDefaultsStore {
public:
    explicit JsonDefaultsStore(QString path);

    QVariantMap load() override;
    void save(const QVariantMap& values) override;

    const QString& path() const { return m_path; }

    static QJsonValue encode(const QVariant& value);
    static QVariant decode(const QJsonValue& tagged);

private:
    QString m_path;
};
