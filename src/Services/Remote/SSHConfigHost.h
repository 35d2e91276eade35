#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One host alias of the ssh client configuration with the four settings the host list shows.
// Each field holds the first value the configuration gives for the alias.
struct SSHConfigHost {
    QString alias;
    std::optional<QString> hostName;
    std::optional<QString> user;
    std::optional<qint64> port;
    // As written; "none" is kept too.
    std::optional<QString> proxyJump;

    // A one-line summary such as "deploy@db01:2222 via bastion"; absent when there is nothing
    // to say. Port 22 and a jump host of "none" are not shown.
    std::optional<QString> detail() const;

    // JSON with the field names as keys; optional keys only when set.
    QJsonObject toJson() const;
    // Absent when "alias" is missing or a value has the wrong type.
    static std::optional<SSHConfigHost> fromJson(const QJsonObject& object);

    friend bool operator==(const SSHConfigHost&, const SSHConfigHost&) = default;
};
