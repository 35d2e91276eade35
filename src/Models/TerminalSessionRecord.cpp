/*
 * Flattens a live session into the plain values that are saved, and rebuilds the pinned codebase
 * root from them. The remote launch details come in as an argument because the session object does
 * not hold them.
 */
#include "Models/TerminalSessionRecord.h"

#include "Models/TerminalSession.h"

#include <algorithm>

TerminalSessionRecord TerminalSessionRecord::make(const TerminalSession& session, qint64 sortIndex,
                                                  const std::optional<RemoteLaunch>& remote)
{
    TerminalSessionRecord record;
    record.id = session.id();
    const auto earlierName = session.nameBeforeRemote();
    // Both conditions are needed: a session named "work" that was renamed "server" is saved as
    // "work" while the remote session lasts, and under its current name once isSSH is false.
    record.name = session.isSSH() && earlierName ? *earlierName : session.name();
    record.currentDirectoryPath = session.currentDirectory();
    record.sortIndex = sortIndex;
    if (const auto root = session.codebaseRoot()) {
        record.codebaseRootPath = root->path;
        record.codebaseRootBookmarkData = root->bookmarkData;
    }
    record.prefersCodebaseExpanded = session.prefersCodebaseExpanded();
    // The getter returns a copy, so it is kept in a local: begin and end must come from the same
    // set.
    const QSet<QString> expanded = session.expandedCodebaseRelativePaths();
    record.expandedCodebaseRelativePaths = QStringList(expanded.begin(), expanded.end());
    // A set has no fixed iteration order; sorting makes equal sets give equal records.
    std::sort(record.expandedCodebaseRelativePaths.begin(), record.expandedCodebaseRelativePaths.end());
    record.nameLockedByUser = session.nameLockedByUser();
    if (remote) {
        record.remoteDisplayName = remote->displayName;
        record.remoteLaunchCommand = remote->launchCommand;
    }
    return record;
}

std::optional<SessionCodebaseRoot> TerminalSessionRecord::codebaseRoot() const
{
    if (!codebaseRootPath)
        return std::nullopt;
    return SessionCodebaseRoot{*codebaseRootPath, codebaseRootBookmarkData};
}
