#pragma once

#include "Platform/DirectoryMonitor.h"
#include "Services/FileTreeLoader.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class FileTreeWatcher;
class FolderBookmarks;
class SessionCodebaseState;
class SessionStore;
class TerminalSession;

// The codebase trees of the session store's sessions: which folder a session's tree shows
// (its pinned folder, kept by bookmark, or else the shell's working folder), loading tree
// levels in the background, watching an expanded pinned folder for changes, and marking the
// row of the shell's current folder. The store owns one and forwards its codebase operations
// here; the tree views call it through SessionStore::codebaseTree().
//
// Every operation that takes a session id does nothing when no session has it. Changes of a
// session's tree settings (pinned folder, expansion, expanded folders, renewed bookmark) save
// the session list at once.
//
// Levels are listed on the global thread pool, one task per batch, its levels one after the
// other; each level's result is applied on the main thread to the state object that was
// current when the batch started, so a batch that ends after its tree was reset changes
// nothing that is shown. While a loaded level is listed again its entries stay on screen; a
// change on disk during a listing marks the level and lists it again once the running result
// has landed.
//
// Main thread only.
class CodebaseTreeService final : public QObject {
    Q_OBJECT

public:
    // Shows a folder chooser starting at `startPath` with the given button text and message;
    // the chosen folder, absent when cancelled.
    using FolderPicker = std::function<std::optional<QString>(const QString& startPath, const QString& buttonText,
                                                              const QString& message)>;
    // Runs one background batch (the global thread pool by default).
    using BackgroundRunner = std::function<void(std::function<void()> work)>;

    struct Options {
        FolderBookmarks* bookmarks = nullptr;        // FolderBookmarks::standard()
        DirectoryMonitor::Factory monitorFactory;    // inotify
        FolderPicker folderPicker;                   // a folder dialog
        BackgroundRunner backgroundRunner;           // QThreadPool::globalInstance()
    };

    static inline const QString reauthorizeMessage = QStringLiteral("Re-authorize access to the codebase root for this session.");

    CodebaseTreeService(SessionStore& store, Options options);
    ~CodebaseTreeService() override;

    // Roots.

    // Pins `folderPath` (standardised) as the session's tree root with a new bookmark, resets
    // its tree, selects the session and, when `expandAfterAttach`, shows, loads and watches
    // the tree. Saves.
    void attachCodebaseRoot(const QString& folderPath, const QUuid& sessionID, bool expandAfterAttach);
    // The folder the session's tree shows: the pinned folder through its bookmark (renewed
    // when stale) or its stored path, else the working folder; absent for a remote session
    // without a pinned folder and for a pinned folder that is gone.
    std::optional<QString> resolvedCodebaseRootPath(const TerminalSession& session);
    // At launch: resolves (and renews) every stored bookmark once.
    void warmCodebaseRootScopes();
    std::optional<QString> refreshBookmark(const QUuid& sessionID);
    // Asks for the folder again ("Authorize") and pins the answer.
    void reauthorizeCodebaseRoot(const QUuid& sessionID);

    // Loading and watching.

    void toggleDirectoryNode(const QString& relativePath, const QUuid& sessionID);
    bool isDirectoryExpanded(const QString& relativePath, const QUuid& sessionID) const;
    void loadCodebaseChildrenIfNeeded(const QUuid& sessionID, const QString& relativePath);
    void startWatchingCodebase(const QUuid& sessionID);
    void stopWatchingCodebase(const QUuid& sessionID);
    void handleCodebaseChanges(const QUuid& sessionID, const QSet<QString>& affectedPaths);
    void refreshCurrentDirectoryHighlight(const QUuid& sessionID);

    FileTreeWatcher* watcher(const QUuid& sessionID) const;
    const FileTreeLoader& fileTreeLoader() const { return m_loader; }
    void setFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }
    // Asks the user for a folder through the folder picker.
    std::optional<QString> chooseFolder(const QString& startPath, const QString& buttonText, const QString& message = {})
    {
        return m_folderPicker(startPath, buttonText, message);
    }

private:
    // Lists the given levels; `reload` lists loaded levels again (their entries stay until the
    // new ones land) instead of skipping them.
    void loadCodebaseChildren(const QStringList& relativePaths, const QUuid& sessionID, const QString& rootPath,
                              bool reload);
    void applyResult(QPointer<SessionCodebaseState> state, const QUuid& sessionID, const QString& relativePath,
                     const FileTreeLoader::Result& result, bool requireSecurityScope, const QString& rootPath);
    void refreshStaleBookmark(TerminalSession& session, const QString& currentPath);
    std::optional<QString> unscopedCodebaseRootPath(const QString& path) const;

    SessionStore& m_store;
    FolderBookmarks* m_bookmarks;
    DirectoryMonitor::Factory m_monitorFactory;
    FolderPicker m_folderPicker;
    BackgroundRunner m_backgroundRunner;
    FileTreeLoader m_loader;
    std::map<QUuid, std::unique_ptr<FileTreeWatcher>> m_watchers;
};
