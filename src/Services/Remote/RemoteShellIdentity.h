#pragma once

#include "Services/Remote/RemoteShellScript.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Who and where a remote shell is, as its integration reports it when installed.
struct RemoteShellIdentity {
    RemoteShellScript::Shell shell = RemoteShellScript::Shell::Bash;
    QString shellVersion;
    QString user;
    QString host;
    QString home;

    bool operator==(const RemoteShellIdentity& other) const = default;

    // user "@" short host («al@db1» for host «db1.example.org»); the short host alone without
    // a user, the user alone when the host has no name part.
    QString displayName() const;

    // The path with the home folder written as "~" («/home/al/src» → «~/src»). Paths outside
    // the home folder, and every path while the home is empty or "/", are returned unchanged.
    QString abbreviatedPath(const QString& path) const;

    // JSON with the keys "shell" ("zsh" or "bash"), "shellVersion", "user", "host", "home".
    QJsonObject toJson() const;
    // Absent unless all five keys are present with texts and the shell is known.
    static std::optional<RemoteShellIdentity> fromJson(const QJsonObject& object);
};
