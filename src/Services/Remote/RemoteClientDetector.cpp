/*
 * Finds the ssh or mosh client in a terminal's foreground job in two layers. The overload that
 * takes a descriptor gathers the process group and pins its members with handles; the overload
 * that takes a reader picks one of the pinned ids by name and arguments. The outer layer then
 * attaches the handle of the chosen process, or reports nothing when that process is gone. Process
 * facts reach the choice through a ProcessReader, so the selection rules can run on made-up
 * processes.
 */
#include "Services/Remote/RemoteClientDetector.h"

#include "Platform/ProcessInfo.h"
#include "Services/Remote/SSHCommandLine.h"
#include "Services/SandboxFolderAccess.h"

#include <algorithm>

#include <unistd.h>

QString DetectedRemoteClient::kindName(Kind kind)
{
    return kind == Kind::mosh ? QStringLiteral("mosh") : QStringLiteral("ssh");
}

namespace RemoteClientDetector {

namespace {

const QString sshName = QStringLiteral("ssh");
const QString moshClientName = QStringLiteral("mosh-client");

} // namespace

const ProcessReader& ProcessReader::live()
{
    static const ProcessReader reader{&ProcessInfo::name, &ProcessInfo::arguments, &ProcessInfo::groupMembers};
    return reader;
}

std::optional<DetectedRemoteClient> detect(pid_t leader, const QList<pid_t>& members, const ProcessReader& reader)
{
    std::optional<QStringList> launcherArguments;
    if (members.contains(leader)) {
        const std::optional<QString> leaderName = reader.name(leader);
        if (leaderName && *leaderName != sshName && *leaderName != moshClientName)
            launcherArguments = reader.arguments(leader);
    } else {
        launcherArguments = reader.arguments(leader);
    }

    QList<pid_t> candidates;
    for (const pid_t member : members) {
        if (member != leader)
            candidates.append(member);
    }
    // Ascending ids make the choice independent of the order in which the members were read: with
    // leader 100 and members 120, 100, 110, the order tried is 110, 120, 100.
    std::sort(candidates.begin(), candidates.end());
    // The leader is tried even when it is not among the members. The other overload drops such a
    // result, because it finds no handle for it.
    candidates.append(leader);

    for (const pid_t candidate : std::as_const(candidates)) {
        const std::optional<QString> name = reader.name(candidate);
        if (!name)
            continue;
        DetectedRemoteClient client;
        client.processIdentifier = candidate;
        if (*name == sshName) {
            client.kind = DetectedRemoteClient::Kind::ssh;
            client.arguments = reader.arguments(candidate);
            if (client.arguments) {
                const std::optional<SSHCommandLine> commandLine = SSHCommandLine::parse(*client.arguments);
                // Arguments that can't be read or parsed leave the client accepted. Only a command
                // line known not to be a terminal session rules it out, and the search then moves
                // on to the next candidate.
                if (commandLine && !commandLine->isTerminalSession())
                    continue;
            }
        } else if (*name == moshClientName) {
            client.kind = DetectedRemoteClient::Kind::mosh;
            client.arguments = reader.arguments(candidate);
        } else {
            continue;
        }
        if (candidate != leader)
            client.launcherArguments = launcherArguments;
        return client;
    }
    return std::nullopt;
}

std::optional<DetectedRemoteClient> detect(int terminalFileDescriptor, pid_t shellProcessIdentifier)
{
    if (terminalFileDescriptor < 0)
        return std::nullopt;
    const ProcessReader& reader = ProcessReader::live();
    const pid_t group = ::tcgetpgrp(terminalFileDescriptor);
    pid_t leader = 0;
    QList<pid_t> members;
    if (group > 0) {
        if (group == shellProcessIdentifier)
            return std::nullopt;
        leader = group;
        members = reader.groupMembers(group);
    } else {
        // The terminal refused to name its foreground group, as it does under the sandbox's
        // launcher: the candidates are then the other members of the shell's own group.
        if (!SandboxFolderAccess::isSandboxed() || shellProcessIdentifier <= 0)
            return std::nullopt;
        members = reader.groupMembers(shellProcessIdentifier);
        // The shell belongs to its own group and must not be taken for the leader below.
        members.removeAll(shellProcessIdentifier);
        if (members.isEmpty())
            return std::nullopt;
        // No leader is known on this path, so the lowest id stands in for it: it is tried last and
        // may lend its arguments as the launcher's.
        leader = *std::min_element(members.begin(), members.end());
    }

    // Pin every member first, so that the name and arguments read next belong to the process
    // the handle refers to: a member that ends meanwhile fails the existence check below.
    QList<pid_t> pinned;
    std::vector<ProcessHandle::Shared> handles;
    for (const pid_t member : std::as_const(members)) {
        if (ProcessHandle::Shared handle = ProcessHandle::open(member)) {
            pinned.append(member);
            handles.push_back(std::move(handle));
        }
    }
    std::optional<DetectedRemoteClient> client = detect(leader, pinned, reader);
    if (!client)
        return std::nullopt;
    // The two lists grow together, so one index serves both; -1 means that the chosen leader was
    // not pinned.
    const qsizetype index = pinned.indexOf(client->processIdentifier);
    if (index < 0 || !handles[static_cast<size_t>(index)]->exists())
        return std::nullopt;
    client->handle = handles[static_cast<size_t>(index)];
    return client;
}

} // namespace RemoteClientDetector
