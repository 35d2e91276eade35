#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// How a remote session was started: the name it is shown under, the command line that starts
// the same connection again (typed into a fresh shell to reconnect) and the destination as ssh
// resolved it (user "@" host, ":" port for a port other than 22).
struct RemoteLaunchDescription {
    QString displayName;
    QString launchCommand;
    std::optional<QString> destination;

    friend bool operator==(const RemoteLaunchDescription&, const RemoteLaunchDescription&) = default;

    // Derives the description from what is known of a connection: the line typed in the local
    // shell, the argument vector of the running ssh and that of the process that launched it.
    // gcloud ssh commands, ssh and mosh command lines are recognised; any other typed line
    // names itself. Absent only when there is no typed line, no parsable ssh arguments and no
    // gcloud launcher.
    //
    // A password given on the command line to sshpass never reaches the launch command: the
    // stored command starts at the program sshpass runs, which asks for the password itself.
    static std::optional<RemoteLaunchDescription> describe(const std::optional<QString>& typedCommand,
                                                           const std::optional<QStringList>& sshArguments,
                                                           const std::optional<QStringList>& launcherArguments);

    // The keys "displayName", "launchCommand" and, when present, "destination".
    QJsonObject toJson() const;
    // Absent unless both required keys hold strings; a "destination" that is not a string is
    // read as absent.
    static std::optional<RemoteLaunchDescription> fromJson(const QJsonObject& object);
};

size_t qHash(const RemoteLaunchDescription& description, size_t seed = 0);
