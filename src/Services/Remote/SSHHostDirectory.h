#pragma once

#include "Models/RemoteLaunchDescription.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// The known ssh hosts: recent connections and the aliases of the ssh configuration. The
// session store owns one, made while the store is built, and records every recognised remote
// session in it.
//
// This is the outline the store uses. Until the host list is filled in it keeps the recorded
// connections in memory only (newest first, one per launch command, at most 20) and reads
// neither its recents file nor the ssh configuration.
//
// Main thread only.
class SSHHostDirectory final : public QObject {
    Q_OBJECT

public:
    struct RecentHost {
        RemoteLaunchDescription description;
        QDateTime connectedAt;
    };

    static constexpr int maximumRecentHosts = 20;

    // Recents live in "ssh_recent_hosts.json" inside `appSupportDirectory`; configured hosts
    // come from `configPath`, with `home` as the user's home for the configuration reader.
    SSHHostDirectory(const QString& appSupportDirectory, const QString& configPath, const QString& home,
                     QObject* parent = nullptr);
    ~SSHHostDirectory() override;

    QString recentsFilePath() const { return m_recentsFilePath; }
    QString configPath() const { return m_configPath; }
    QString home() const { return m_home; }

    // Records a connection made at `at`: an entry with the same launch command is replaced.
    void record(const RemoteLaunchDescription& description, const QDateTime& at);
    QList<RecentHost> recentHosts() const { return m_recentHosts; }

Q_SIGNALS:
    void recentHostsChanged();

private:
    QString m_recentsFilePath;
    QString m_configPath;
    QString m_home;
    QList<RecentHost> m_recentHosts;
};
