#pragma once

#include "Models/SessionCodebaseRoot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class TerminalSession;

// The saved form of one session in the session list file ("sessions.json").
struct TerminalSessionRecord {
    // The remote session recognised in a session when it is saved.
    struct RemoteLaunch {
        QString displayName;
        QString launchCommand;
    };

    QUuid id;
    QString name;
    QString currentDirectoryPath;
    qint64 sortIndex = 0;
    std::optional<QString> codebaseRootPath;
    std::optional<QByteArray> codebaseRootBookmarkData;
    bool prefersCodebaseExpanded = true;
    QStringList expandedCodebaseRelativePaths;
    bool nameLockedByUser = false;
    std::optional<QString> remoteDisplayName;
    std::optional<QString> remoteLaunchCommand;

    // The record of `session` at position `sortIndex` of the sidebar. A session that took a
    // remote destination's name automatically is stored under its earlier name; the expanded
    // folders are listed in ascending order; `remote` is the launch description the session's
    // remote coordinator holds, if any.
    static TerminalSessionRecord make(const TerminalSession& session, qint64 sortIndex,
                                      const std::optional<RemoteLaunch>& remote);

    // The pinned codebase root this record describes: present when the path is.
    std::optional<SessionCodebaseRoot> codebaseRoot() const;

    friend bool operator==(const TerminalSessionRecord&, const TerminalSessionRecord&) = default;
};
