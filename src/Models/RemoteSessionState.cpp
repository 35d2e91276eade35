/*
 * Holds the observable state of one remote session and announces changes to it field by field. The
 * setters all go through assign(), which compares, stores and then emits that field's signal, so
 * setting an equal value is silent. reset() and clearFileSystem() are built from the same setters
 * and therefore notify listeners in the same way. Code added here should change fields through the
 * setters, or listeners will miss the change.
 */
#include "Models/RemoteSessionState.h"

#include <QDir>

namespace {

// Assigns and announces only a real change.
template <typename T, typename Signal>
void assign(RemoteSessionState* state, T& field, const T& value, Signal changed)
{
    // Stops repeated updates from causing needless work in listeners, and ends a loop in which a
    // listener sets the same value again.
    if (field == value)
        return;
    // Stored before the signal goes out, so that a directly connected slot reading the state sees
    // the new value.
    field = value;
    Q_EMIT(state->*changed)();
}

// Makes two spellings of a local path comparable: "/tmp/a/../b" becomes "/tmp/b", and a relative
// path is resolved against the process's current directory. This works on the text alone, so
// symbolic links are not followed.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

RemoteSessionState::RemoteSessionState(QObject* parent)
    : QObject(parent)
{
}

RemoteSessionState::~RemoteSessionState() = default;

void RemoteSessionState::setConnection(const std::optional<RemoteLaunchDescription>& connection)
{
    assign(this, m_connection, connection, &RemoteSessionState::connectionChanged);
}

void RemoteSessionState::setIntegration(const RemoteIntegrationStatus& integration)
{
    assign(this, m_integration, integration, &RemoteSessionState::integrationChanged);
}

void RemoteSessionState::setIdentity(const std::optional<RemoteShellIdentity>& identity)
{
    assign(this, m_identity, identity, &RemoteSessionState::identityChanged);
}

void RemoteSessionState::setWorkingDirectory(const std::optional<QString>& directory)
{
    assign(this, m_workingDirectory, directory, &RemoteSessionState::workingDirectoryChanged);
}

void RemoteSessionState::setTreeRoot(const std::optional<QString>& root)
{
    assign(this, m_treeRoot, root, &RemoteSessionState::treeRootChanged);
}

void RemoteSessionState::setListings(const Listings& listings)
{
    assign(this, m_listings, listings, &RemoteSessionState::listingsChanged);
}

void RemoteSessionState::setListingFailures(const ListingFailures& failures)
{
    assign(this, m_listingFailures, failures, &RemoteSessionState::listingFailuresChanged);
}

void RemoteSessionState::setLoadingPaths(const QSet<QString>& paths)
{
    assign(this, m_loadingPaths, paths, &RemoteSessionState::loadingPathsChanged);
}

void RemoteSessionState::setExpandedPaths(const QSet<QString>& paths)
{
    assign(this, m_expandedPaths, paths, &RemoteSessionState::expandedPathsChanged);
}

void RemoteSessionState::setTransfers(const QList<RemoteTransfer>& transfers)
{
    assign(this, m_transfers, transfers, &RemoteSessionState::transfersChanged);
}

void RemoteSessionState::setEditedFiles(const QList<RemoteEditedFile>& files)
{
    assign(this, m_editedFiles, files, &RemoteSessionState::editedFilesChanged);
}

void RemoteSessionState::setWaitingForPrompt(bool waiting)
{
    assign(this, m_isWaitingForPrompt, waiting, &RemoteSessionState::isWaitingForPromptChanged);
}

void RemoteSessionState::setUnresponsive(bool unresponsive)
{
    assign(this, m_isUnresponsive, unresponsive, &RemoteSessionState::isUnresponsiveChanged);
}

// Each setter emits on its own, so a listener can run halfway through, for example when the
// connection is already gone but the old transfers are still listed.
void RemoteSessionState::reset()
{
    setConnection(std::nullopt);
    setIntegration(RemoteIntegrationStatus::connecting());
    clearFileSystem();
    QList<RemoteTransfer> settled;
    // Settled transfers outlive the connection and stay in the list; the others are dropped from
    // it. Nothing here cancels them.
    for (const RemoteTransfer& transfer : std::as_const(m_transfers)) {
        if (transfer.isSettled())
            settled.append(transfer);
    }
    setTransfers(settled);
    setEditedFiles({});
    setWaitingForPrompt(false);
    setUnresponsive(false);
}

// Clears only what describes the remote shell and its folders. Connection, integration status,
// transfers and edited files are left alone, so this can be used without a full reset.
void RemoteSessionState::clearFileSystem()
{
    setIdentity(std::nullopt);
    setWorkingDirectory(std::nullopt);
    setTreeRoot(std::nullopt);
    setListings({});
    setListingFailures({});
    setLoadingPaths({});
    setExpandedPaths({});
}

void RemoteSessionState::removeSettledDownloads(const QString& localPath)
{
    // Standardized once, outside the loop, as the fixed side of each comparison.
    const QString target = standardized(localPath);
    QList<RemoteTransfer> kept;
    for (const RemoteTransfer& transfer : std::as_const(m_transfers)) {
        // An entry goes only if all three conditions hold, so uploads and unsettled downloads for
        // the same path stay. Several downloads to one path are removed together.
        if (transfer.direction == RemoteTransfer::Direction::download && transfer.isSettled()
            && standardized(transfer.localPath) == target)
            continue;
        kept.append(transfer);
    }
    // If nothing matched, the list equals the current one and no signal is sent.
    setTransfers(kept);
}
