#pragma once

#include "Models/RemoteLaunchDescription.h"
#include "Services/Remote/SSHConfigHost.h"
#include "Services/Remote/SSHHostEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The known ssh hosts: the recent connections, kept in "ssh_recent_hosts.json" in the
// application's support folder, and the aliases of the user's ssh configuration. It merges
// both into the host list of the sidebar and the Connect to Host sheet, filters it, and turns
// text typed in the sheet into a launch command. The session store owns one for the whole run
// and records every recognised remote session in it.
//
// The recents file is a compact JSON array of objects with "displayName", "launchCommand",
// optional "destination" and "lastConnectedAt" (seconds since 2001-01-01 UTC), newest first,
// written atomically with mode 0600. A file that cannot be read is kept and never written
// during the run; an element that does not decode is skipped, the others are kept; a file that
// is not a JSON array is moved aside to "ssh_recent_hosts.json.bad" before it is replaced.
//
// Main thread only.
class SSHHostDirectory final : public QObject {
    Q_OBJECT

public:
    struct Recent {
        QString displayName;
        QString launchCommand;
        std::optional<QString> destination;
        QDateTime lastConnectedAt;

        friend bool operator==(const Recent&, const Recent&) = default;
    };

    static constexpr int maximumRecents = 20;
    static inline const QString fileName = QStringLiteral("ssh_recent_hosts.json");

    // Loads the recents from `appSupportDirectory` and reads the configuration at
    // `configPath`, with `home` for its Include paths.
    SSHHostDirectory(const QString& appSupportDirectory, const QString& configPath, const QString& home,
                     QObject* parent = nullptr);
    ~SSHHostDirectory() override;

    QString recentsFilePath() const { return m_recentsFilePath; }
    QString configPath() const { return m_configPath; }
    QString home() const { return m_home; }

    // The recent connections, newest first as recorded.
    QList<Recent> recents() const { return m_recents; }
    QList<Recent> recentHosts() const { return m_recents; }
    void setRecents(const QList<Recent>& recents);
    QList<SSHConfigHost> configHosts() const { return m_configHosts; }
    void setConfigHosts(const QList<SSHConfigHost>& hosts);
    // Reads the ssh configuration again (the host views do so each time they are shown).
    void reloadConfiguration();

    // Recents (newest first, one per launch command), then the configuration aliases whose
    // command "ssh ALIAS" ("ssh -- ALIAS" for an alias that begins with "-") no recent has, in
    // file order.
    QList<SSHHostEntry> entries() const;
    // The entries whose name, detail or launch command contains `query` (trimmed, any case);
    // all of them for a blank query.
    QList<SSHHostEntry> entries(const QString& query) const;

    // Records a connection made at `at`: it goes to the front, replacing a recent with the
    // same launch command; the list keeps the 20 newest. Saves.
    void record(const RemoteLaunchDescription& description, const QDateTime& at);
    // Removes the recent with this launch command and saves (also when there was none).
    void removeRecent(const QString& launchCommand);
    // Forgets every recent connection and saves the empty list.
    void clearRecents();
    // Writes the recents file; false when it was not written (see the class comment).
    bool saveRecents();

    // The launch command for text typed in the Connect to Host sheet: a full command line as
    // typed, or "ssh " and the one word quoted for the shell ("ssh -- " when the word begins
    // with "-", so that it cannot pass for an option); absent for blank text.
    static std::optional<QString> launchCommand(const QString& input);
    // The launch command as it may be stored: a password given on the command line
    // (sshpass -p SECRET) is dropped.
    static QString storableLaunchCommand(const QString& launchCommand);

Q_SIGNALS:
    void recentsChanged();
    void configHostsChanged();

private:
    void loadRecents();

    QString m_recentsFilePath;
    QString m_configPath;
    QString m_home;
    QList<Recent> m_recents;
    QList<SSHConfigHost> m_configHosts;
    // The file exists but could not be read: it is kept as it is for this run.
    bool m_fileIsUnreadable = false;
    // The file is not a JSON array: it is moved aside before the first save.
    bool m_moveAsideBeforeSave = false;
};
