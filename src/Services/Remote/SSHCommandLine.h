#pragma once

#include <QChar>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The parsed form of an OpenSSH client's argument vector: where it connects and whether it
// opens an interactive login shell. Option letters come first (some take a value), then the
// destination, then an optional remote command.
struct SSHCommandLine {
    std::optional<QString> user;     // from the destination, "-l" or "-o User="
    QString host;                    // never empty
    std::optional<int> port;         // from an "ssh://" destination, "-p" or "-o Port="
    QMap<QString, QString> options;  // every "-o" setting: key in lower case, first value wins
    QSet<QChar> flags;               // every option letter that takes no value
    std::optional<QString> jumpHosts; // from "-J" or "-o ProxyJump="
    QStringList remoteCommand;       // the words after the destination

    bool operator==(const SSHCommandLine&) const = default;

    // An argument vector, with or without the program word in front; absent when it names no
    // usable destination (or an option lacks its value).
    static std::optional<SSHCommandLine> parse(const QStringList& arguments);

    // A typed command line; absent unless its program word is ssh (by last path component).
    static std::optional<SSHCommandLine> parse(const QString& commandLine);

    // An ssh that opens an interactive login shell: no remote command, none of -N -f -G -V -T
    // -s, and no RemoteCommand other than "none".
    bool isInteractiveSession() const;

    // An ssh that gives the user a terminal: as above, but "-t" forces one even with a remote
    // command.
    bool isTerminalSession() const;

    // user "@" host, with ":" and the port when the port is not 22.
    QString destinationDisplay() const;

    // The short name of the connection: user "@" host when a non-empty user is given, else the
    // host; never a port.
    QString aliasDisplay() const;
};
