#include "Services/Remote/SSHHostDirectory.h"

#include <QDir>

SSHHostDirectory::SSHHostDirectory(const QString& appSupportDirectory, const QString& configPath, const QString& home,
                                   QObject* parent)
    : QObject(parent)
    , m_recentsFilePath(QDir(appSupportDirectory).filePath(QStringLiteral("ssh_recent_hosts.json")))
    , m_configPath(configPath)
    , m_home(home)
{
}

SSHHostDirectory::~SSHHostDirectory() = default;

void SSHHostDirectory::record(const RemoteLaunchDescription& description, const QDateTime& at)
{
    m_recentHosts.removeIf([&](const RecentHost& host) {
        return host.description.launchCommand == description.launchCommand;
    });
    m_recentHosts.prepend({description, at});
    while (m_recentHosts.size() > maximumRecentHosts)
        m_recentHosts.removeLast();
    Q_EMIT recentHostsChanged();
}
