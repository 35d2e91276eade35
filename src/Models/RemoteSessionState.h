#pragma once

#include "Models/RemoteDirectoryListing.h"
#include "Models/RemoteEditedFile.h"
#include "Models/RemoteIntegrationStatus.h"
#include "Models/RemoteLaunchDescription.h"
#include "Models/RemoteTransfer.h"
#include "Services/Remote/RemoteShellIdentity.h"
#include "Services/Remote/RemoteShellStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The remote side of one terminal session: which connection runs in it, how far the shell
// integration has come, who and where the remote shell is, the remote folders listed so far,
// the transfers with their progress, the local copies of edited remote files, and two flags
// for banners. The session store creates one per session on first use and keeps it until the
// session closes; the remote coordinator and the shell channel write it, the file browser,
// the banners and the sidebar observe it.
//
// Every property announces a change only when its value really changes. Main thread only.
class RemoteSessionState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<RemoteLaunchDescription> connection READ connection WRITE setConnection NOTIFY connectionChanged)
    Q_PROPERTY(RemoteIntegrationStatus integration READ integration WRITE setIntegration NOTIFY integrationChanged)
    Q_PROPERTY(std::optional<RemoteShellIdentity> identity READ identity WRITE setIdentity NOTIFY identityChanged)
    Q_PROPERTY(std::optional<QString> workingDirectory READ workingDirectory WRITE setWorkingDirectory NOTIFY workingDirectoryChanged)
    Q_PROPERTY(std::optional<QString> treeRoot READ treeRoot WRITE setTreeRoot NOTIFY treeRootChanged)
    Q_PROPERTY(QList<RemoteTransfer> transfers READ transfers WRITE setTransfers NOTIFY transfersChanged)
    Q_PROPERTY(QList<RemoteEditedFile> editedFiles READ editedFiles WRITE setEditedFiles NOTIFY editedFilesChanged)
    Q_PROPERTY(bool isWaitingForPrompt READ isWaitingForPrompt WRITE setWaitingForPrompt NOTIFY isWaitingForPromptChanged)
    Q_PROPERTY(bool isUnresponsive READ isUnresponsive WRITE setUnresponsive NOTIFY isUnresponsiveChanged)

public:
    using Listings = QHash<QString, RemoteDirectoryListing>;
    using ListingFailures = QHash<QString, RemoteShellStatus>;

    explicit RemoteSessionState(QObject* parent = nullptr);
    ~RemoteSessionState() override;

    // The remote connection recognised in the session; absent while no client is known.
    std::optional<RemoteLaunchDescription> connection() const { return m_connection; }
    void setConnection(const std::optional<RemoteLaunchDescription>& connection);

    // The in-band shell integration's state.
    RemoteIntegrationStatus integration() const { return m_integration; }
    void setIntegration(const RemoteIntegrationStatus& integration);

    // Who and where the remote shell is, once its integration reported it.
    std::optional<RemoteShellIdentity> identity() const { return m_identity; }
    void setIdentity(const std::optional<RemoteShellIdentity>& identity);

    // The remote shell's current folder as last reported.
    std::optional<QString> workingDirectory() const { return m_workingDirectory; }
    void setWorkingDirectory(const std::optional<QString>& directory);

    // The remote folder at the top of the file tree.
    std::optional<QString> treeRoot() const { return m_treeRoot; }
    void setTreeRoot(const std::optional<QString>& root);

    // Listings received so far, by the absolute path of the listed folder.
    const Listings& listings() const { return m_listings; }
    void setListings(const Listings& listings);
    // Folders whose last listing failed, with the remote status.
    const ListingFailures& listingFailures() const { return m_listingFailures; }
    void setListingFailures(const ListingFailures& failures);
    // Folders whose listing is requested and not yet answered.
    const QSet<QString>& loadingPaths() const { return m_loadingPaths; }
    void setLoadingPaths(const QSet<QString>& paths);
    // Folders the user expanded in the tree.
    const QSet<QString>& expandedPaths() const { return m_expandedPaths; }
    void setExpandedPaths(const QSet<QString>& paths);

    // Uploads and downloads, in the order they were requested.
    QList<RemoteTransfer> transfers() const { return m_transfers; }
    void setTransfers(const QList<RemoteTransfer>& transfers);

    // Local copies of remote files that changed after they were downloaded for editing.
    QList<RemoteEditedFile> editedFiles() const { return m_editedFiles; }
    void setEditedFiles(const QList<RemoteEditedFile>& files);

    // Operations are queued and none runs: the channel waits for an idle remote prompt.
    bool isWaitingForPrompt() const { return m_isWaitingForPrompt; }
    void setWaitingForPrompt(bool waiting);

    // Typed input has had no output for 8 seconds.
    bool isUnresponsive() const { return m_isUnresponsive; }
    void setUnresponsive(bool unresponsive);

    // Forgets the remote session: no connection, integration connecting, the file system
    // forgotten, only settled transfers kept (in order), no edited files, both flags off.
    void reset();
    // Forgets everything learnt from the remote shell (identity, folder, tree root, listings,
    // failures, loading and expanded folders); the connection, integration, transfers, edited
    // files and flags stay.
    void clearFileSystem();
    // Drops every settled download whose local file, with "." and ".." resolved, is `localPath`
    // resolved the same way; other transfers keep their order.
    void removeSettledDownloads(const QString& localPath);

Q_SIGNALS:
    void connectionChanged();
    void integrationChanged();
    void identityChanged();
    void workingDirectoryChanged();
    void treeRootChanged();
    void listingsChanged();
    void listingFailuresChanged();
    void loadingPathsChanged();
    void expandedPathsChanged();
    void transfersChanged();
    void editedFilesChanged();
    void isWaitingForPromptChanged();
    void isUnresponsiveChanged();

private:
    std::optional<RemoteLaunchDescription> m_connection;
    RemoteIntegrationStatus m_integration;
    std::optional<RemoteShellIdentity> m_identity;
    std::optional<QString> m_workingDirectory;
    std::optional<QString> m_treeRoot;
    Listings m_listings;
    ListingFailures m_listingFailures;
    QSet<QString> m_loadingPaths;
    QSet<QString> m_expandedPaths;
    QList<RemoteTransfer> m_transfers;
    QList<RemoteEditedFile> m_editedFiles;
    bool m_isWaitingForPrompt = false;
    bool m_isUnresponsive = false;
};
