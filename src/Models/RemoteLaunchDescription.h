#pragma once

#include <QString>

#include <optional>

// How a remote session was started: the name it is shown under, the command line that started
// the client (typed again to reconnect) and the destination that command named.
struct RemoteLaunchDescription {
    QString displayName;
    QString launchCommand;
    std::optional<QString> destination;

    friend bool operator==(const RemoteLaunchDescription&, const RemoteLaunchDescription&) = default;
};
