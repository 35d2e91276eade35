#pragma once

#include "Platform/ProcessHandle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

// An ssh or mosh client running in the foreground of a session's terminal, pinned by a pidfd
// taken when it was found, so that a later signal reaches this process or nothing.
struct DetectedRemoteClient {
    enum class Kind { ssh, mosh };

    Kind kind = Kind::ssh;
    // The client process itself (ssh or mosh-client).
    pid_t processIdentifier = 0;
    // The client's argument vector, argument zero included; absent when it could not be read.
    std::optional<QStringList> arguments;
    // The argument vector of the foreground job's group leader when the leader is another
    // process (the program that started the client); absent otherwise.
    std::optional<QStringList> launcherArguments;
    // Null only for clients described without a live process (tests of the selection rules).
    ProcessHandle::Shared handle;

    // "ssh" or "mosh".
    static QString kindName(Kind kind);

    // Compares the four described fields, not the handle.
    friend bool operator==(const DetectedRemoteClient& a, const DetectedRemoteClient& b)
    {
        return a.kind == b.kind && a.processIdentifier == b.processIdentifier && a.arguments == b.arguments
            && a.launcherArguments == b.launcherArguments;
    }
};

// Answers one question about a session: is the job in the foreground of its terminal an ssh
// or mosh client, and if so which process, with which arguments, launched by what. It reads
// the local process table only and keeps no state.
//
// The rules: the shell itself in the foreground gives none. Among the foreground group's
// members, the other members come first in ascending id order and the leader last; the first
// one named exactly "ssh" whose arguments are a terminal session (not a -N tunnel, a -f
// background or a command-only connection), or named "mosh-client", is the client. A leader
// that is not itself a client lends its arguments as the launcher's (gcloud's launcher, a
// wrapper script, mosh).
namespace RemoteClientDetector {

// The process queries the selection needs; live() reads /proc.
struct ProcessReader {
    std::function<std::optional<QString>(pid_t)> name;
    std::function<std::optional<QStringList>(pid_t)> arguments;
    std::function<QList<pid_t>(pid_t)> groupMembers;

    static const ProcessReader& live();
};

// The foreground job of the terminal `terminalFileDescriptor` whose login shell is
// `shellProcessIdentifier`. The client found is pinned with a pidfd before its name and
// arguments are read, and is given only when it still exists after the reads.
std::optional<DetectedRemoteClient> detect(int terminalFileDescriptor, pid_t shellProcessIdentifier);

// The choice among the members of a foreground group led by `leader`, through `reader`; the
// result carries no handle.
std::optional<DetectedRemoteClient> detect(pid_t leader, const QList<pid_t>& members, const ProcessReader& reader);

} // namespace RemoteClientDetector
