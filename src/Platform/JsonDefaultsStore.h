#pragma once

#include "Platform/UserDefaultsStore.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Keeps user defaults in one JSON file (~/.config/Quillora/defaults.json), written atomically.
//
// Every value is stored with its type, so a value written as a bool never reads back as a
// string:
//
//     { "values" : { "terminalFontSize" : { "type" : "double", "value" : 13 } }, "version" : 1 }
//
// Types: bool, integer, double, string, data (Base64), date (ISO 8601, UTC), array and
// dictionary (whose elements are typed the same way).
//
// A bad file never costs the user their settings:
// - a file that cannot be read (permissions, I/O error, a link to nothing readable) is left as
//   it is and nothing is written to it for the rest of the run;
// - a file that is not a settings file at all (not JSON, truncated, garbage) is moved aside as
//   "defaults.json.corrupt-<stamp>[-N]" and a fresh one is started;
// - an entry whose value cannot be read (unknown type, a value of the wrong kind) is logged and
//   kept in the file as it was, until the setting is written anew;
// - a symbolic link is read through and written through (its target is replaced atomically),
//   so a settings file kept elsewhere stays where it is.
class JsonDefaultsStore final : public UserDefaultsStore {
public:
    explicit JsonDefaultsStore(QString path);

    QVariantMap load() override;
    void save(const QVariantMap& values) override;

    const QString& path() const { return m_path; }
    // False after load() found a file it could not read: nothing is saved in this run.
    bool isWritable() const { return m_writable; }

    static QJsonValue encode(const QVariant& value);
    // The value of one tagged entry; invalid when the entry cannot be read.
    static QVariant decode(const QJsonValue& tagged);

    struct DecodedFile {
        QVariantMap values;
        // The raw entries that decode() could not read, by key.
        QJsonObject unreadable;
    };
    // The settings in a file's bytes; absent, with `error` set, when the bytes are not a
    // settings file.
    static std::optional<DecodedFile> decodeFile(const QByteArray& bytes, QString* error = nullptr);

private:
    QString m_path;
    bool m_writable = true;
    QJsonObject m_unreadable;
};
