#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SessionStore;

// Opens folders sent from outside (a second launch with "--open-folder PATH...", a file
// manager's "Open in Quillora") as new sessions, and brings the main window forward.
//
// Folders that arrive before the main window has handed over the session store wait in a
// queue; setting the store opens them. A folder the sandbox gives no access to is logged as
// "No access to a folder sent through the Services menu" and skipped; when none of a batch
// could be opened the desktop's beep sounds instead of the window coming forward.
//
// Main thread only.
class FolderServiceProvider final : public QObject {
    Q_OBJECT

public:
    using Present = std::function<void()>;
    using GrantAccess = std::function<bool(const QString& folder)>;

    static inline const QString onlyFoldersText = QStringLiteral("Quillora can only open folders.");

    // No present: MainWindowPresenter::shared().present(); no grantAccess: the shared
    // folder-access registry's grant.
    explicit FolderServiceProvider(Present present = {}, GrantAccess grantAccess = {}, QObject* parent = nullptr);
    ~FolderServiceProvider() override;

    static FolderServiceProvider& shared();

    // Held weakly; setting it opens the queued folders.
    void setStore(SessionStore* store);
    SessionStore* store() const { return m_store; }

    // Queues the folders that `items` name (paths, "~/..." or file: URLs) and opens them when
    // the store is known. Returns "Quillora can only open folders." when none names a folder.
    std::optional<QString> openFolders(const QStringList& items);

    // The existing folders that `items` name, in order, without duplicates: each item trimmed
    // of blanks, a file: URL taken as its path, a leading "~" as the home folder; relative
    // paths and other URLs name nothing; "." and ".." are resolved.
    static QStringList folders(const QStringList& items);

    QStringList pendingFolders() const { return m_pendingFolders; }

    // Opens the queued folders when the store is known.
    void flush();

private:
    Present m_present;
    GrantAccess m_grantAccess;
    QPointer<SessionStore> m_store;
    QStringList m_pendingFolders;
};
