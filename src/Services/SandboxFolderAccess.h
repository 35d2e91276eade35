#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FolderBookmarks;
class UserDefaults;

// Folder grants for a sandboxed run, and the folder that counts as home.
//
// Inside the sandbox (the environment holds APP_SANDBOX_CONTAINER_ID) a shell may only reach
// folders the user granted. Grants are bookmarks stored in the user defaults under
// "sandbox.folderGrants" (an array of data items, in grant order); every launch opens them
// again and drops the ones that no longer resolve. Outside the sandbox the object is inert:
// nothing is restored or added, grantAccess() succeeds at once and requestAccess() is false.
//
// A granted folder G covers a path P when, comparing standardised paths as text (links are not
// resolved), G equals P, G is "/", or P begins with G followed by "/".
//
// Main thread only, except the static effectiveHomeDirectory(), which any thread may read.
class SandboxFolderAccess final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList grantedFolders READ grantedFolders NOTIFY grantedFoldersChanged)
    Q_PROPERTY(bool hasHomeAccess READ hasHomeAccess NOTIFY hasHomeAccessChanged)

public:
    // Shows a chooser of folders; returns the chosen ones, absent when cancelled.
    using FolderPicker = std::function<std::optional<QStringList>()>;

    static inline const QString grantsKey = QStringLiteral("sandbox.folderGrants");

    // Restores the stored grants when `isEnabled`.
    SandboxFolderAccess(UserDefaults& defaults, bool isEnabled, FolderBookmarks& bookmarks, QObject* parent = nullptr);
    ~SandboxFolderAccess() override;

    // The process-wide instance: the standard user defaults, the real bookmarks, enabled when
    // the process runs in the sandbox. Made on first use.
    static SandboxFolderAccess& shared();

    // Whether the process runs in the sandbox; read from the environment once.
    static bool isSandboxed();
    // Reads the environment again (for tests that set or unset the variable).
    static void detectSandboxAgain();

    // The folder that counts as home for new sessions and the shell's HOME: inside the sandbox,
    // while a grant covers the user's real home, that home; otherwise the process's home folder.
    static QString effectiveHomeDirectory();

    // The current user's home from the password database (the process's home when that fails).
    static QString userHomeDirectory();

    bool isEnabled() const { return m_isEnabled; }

    // The folders currently accessible, in grant order.
    QStringList grantedFolders() const { return m_grantedFolders; }

    // A granted folder covers the user's home.
    bool hasHomeAccess() const;

    // Asks the user for folders (disabled: false at once); true when at least one new grant was
    // added.
    bool requestAccess();

    // Makes sure `path` is inside a grant, adding it as a grant when needed; true when it is
    // covered afterwards. Always true when not enabled.
    bool grantAccess(const QString& path);

    // Removes the grant of exactly that folder (a folder covered only by a parent grant stays).
    void revokeAccess(const QString& path);

    // Replaces the folder chooser (tests); the default shows a folder dialog.
    void setFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }

    static bool covers(const QString& grantedFolder, const QString& path);

Q_SIGNALS:
    void grantedFoldersChanged();
    void hasHomeAccessChanged();

private:
    void restoreGrants();
    bool addGrant(const QString& path);
    void storeBookmarks();
    void publish();
    static std::optional<QStringList> pickFoldersWithDialog();

    UserDefaults& m_defaults;
    const bool m_isEnabled;
    FolderBookmarks& m_bookmarkMaker;
    QList<QByteArray> m_bookmarks;   // parallel to m_accessedFolders
    QStringList m_accessedFolders;   // standardised paths whose access was started, in grant order
    QStringList m_grantedFolders;    // published copy of m_accessedFolders
    bool m_hasHomeAccess = false;
    FolderPicker m_folderPicker;
};
