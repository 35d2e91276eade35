#include "Services/CodebaseTreeService.h"

#include "Models/SessionCodebaseState.h"
#include "Models/TerminalSession.h"
#include "Platform/FolderBookmarks.h"
#include "Platform/MainThread.h"
#include "Services/CanonicalPath.h"
#include "Services/FileTreeWatcher.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcCodebase, "Quillora.SessionStore")

bool isSandboxedNow()
{
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

QString privatePath(const QString& path)
{
    return qEnvironmentVariableIsSet("QUILLORA_LOG_PRIVATE") ? path : QStringLiteral("<private>");
}

std::optional<QString> showFolderDialog(const QString& startPath, const QString& buttonText, const QString& message)
{
    QFileDialog dialog(nullptr, message.isEmpty() ? QStringLiteral("Choose a Folder") : message, startPath);
    dialog.setObjectName(QStringLiteral("codebase-folder-dialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, buttonText);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

CodebaseTreeService::CodebaseTreeService(SessionStore& store, Options options)
    : QObject(nullptr)
    , m_store(store)
    , m_bookmarks(options.bookmarks ? options.bookmarks : &FolderBookmarks::standard())
    , m_monitorFactory(std::move(options.monitorFactory))
    , m_folderPicker(options.folderPicker ? std::move(options.folderPicker) : FolderPicker(showFolderDialog))
    , m_backgroundRunner(std::move(options.backgroundRunner))
    , m_loader(m_bookmarks)
{
    if (!m_backgroundRunner)
        m_backgroundRunner = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}

CodebaseTreeService::~CodebaseTreeService()
{
    for (auto& [id, watcher] : m_watchers)
        watcher->stop();
}

// Roots.

void CodebaseTreeService::attachCodebaseRoot(const QString& folderPath, const QUuid& sessionID, bool expandAfterAttach)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session)
        return;
    const QString path = CanonicalPath::standardized(folderPath);
    session->setCodebaseRoot(SessionCodebaseRoot{path, m_bookmarks->create(path)});
    session->setPrefersCodebaseExpanded(expandAfterAttach);
    session->setExpandedCodebaseRelativePaths({});
    m_store.resetCodebaseState(sessionID);
    if (m_store.selectedSessionID() != sessionID)
        m_store.selectSession(sessionID);
    if (expandAfterAttach) {
        session->setPrefersCodebaseExpanded(true);
        refreshCurrentDirectoryHighlight(sessionID);
        loadCodebaseChildrenIfNeeded(sessionID, QString());
        startWatchingCodebase(sessionID);
    }
    m_store.persistSessions();
}

std::optional<QString> CodebaseTreeService::resolvedCodebaseRootPath(const TerminalSession& session)
{
    const std::optional<SessionCodebaseRoot> root = session.codebaseRoot();
    if (!root) {
        if (session.isSSH())
            return std::nullopt;
        return CanonicalPath::standardized(session.currentDirectory());
    }
    if (root->bookmarkData) {
        const auto resolved = m_bookmarks->resolve(*root->bookmarkData);
        if (!resolved)
            return unscopedCodebaseRootPath(root->path);
        if (resolved->isStale) {
            if (TerminalSession* live = m_store.session(session.id()))
                refreshStaleBookmark(*live, resolved->path);
        }
        return CanonicalPath::standardized(resolved->path);
    }
    return unscopedCodebaseRootPath(root->path);
}

std::optional<QString> CodebaseTreeService::unscopedCodebaseRootPath(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (SandboxFolderAccess::isSandboxed()) {
        if (info.isDir() && QDir(path).isReadable())
            return path;
        return std::nullopt;
    }
    if (info.exists())
        return path;
    return std::nullopt;
}

void CodebaseTreeService::refreshStaleBookmark(TerminalSession& session, const QString& currentPath)
{
    const bool accessing = m_bookmarks->startAccessing(currentPath);
    QString error;
    if (const auto bookmark = m_bookmarks->create(currentPath, &error)) {
        session.setCodebaseRoot(SessionCodebaseRoot{CanonicalPath::standardized(currentPath), bookmark});
        m_store.persistSessions();
    } else {
        qCCritical(lcCodebase, "Failed to refresh stale bookmark for %s", qUtf8Printable(privatePath(currentPath)));
        if (isSandboxedNow())
            m_store.codebaseState(session.id())->setNeedsCodebaseRootReauthorization(true);
    }
    if (accessing)
        m_bookmarks->stopAccessing(currentPath);
}

std::optional<QString> CodebaseTreeService::refreshBookmark(const QUuid& sessionID)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session)
        return std::nullopt;
    const std::optional<SessionCodebaseRoot> root = session->codebaseRoot();
    if (!root || !root->bookmarkData) {
        if (isSandboxedNow())
            m_store.codebaseState(sessionID)->setNeedsCodebaseRootReauthorization(true);
        return std::nullopt;
    }
    const auto resolved = m_bookmarks->resolve(*root->bookmarkData);
    if (!resolved) {
        if (isSandboxedNow())
            m_store.codebaseState(sessionID)->setNeedsCodebaseRootReauthorization(true);
        return std::nullopt;
    }
    if (resolved->isStale)
        refreshStaleBookmark(*session, resolved->path);
    m_store.codebaseState(sessionID)->setNeedsCodebaseRootReauthorization(false);
    return CanonicalPath::standardized(resolved->path);
}

void CodebaseTreeService::warmCodebaseRootScopes()
{
    for (TerminalSession* session : m_store.sessions()) {
        const std::optional<SessionCodebaseRoot> root = session->codebaseRoot();
        if (!root || !root->bookmarkData)
            continue;
        const QUuid id = session->id();
        const bool resolved = refreshBookmark(id).has_value();
        m_store.codebaseState(id)->setNeedsCodebaseRootReauthorization(!resolved && isSandboxedNow());
    }
}

void CodebaseTreeService::reauthorizeCodebaseRoot(const QUuid& sessionID)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session)
        return;
    const QString start = session->codebaseRoot() ? session->codebaseRoot()->path : QString();
    const std::optional<QString> chosen = m_folderPicker(start, QStringLiteral("Authorize"), reauthorizeMessage);
    if (!chosen || chosen->isEmpty())
        return;
    attachCodebaseRoot(*chosen, sessionID, true);
    m_store.codebaseState(sessionID)->setNeedsCodebaseRootReauthorization(false);
}

// Loading and watching.

void CodebaseTreeService::toggleDirectoryNode(const QString& relativePath, const QUuid& sessionID)
{
    if (relativePath.isEmpty())
        return;
    TerminalSession* session = m_store.session(sessionID);
    if (!session)
        return;
    QSet<QString> expanded = session->expandedCodebaseRelativePaths();
    if (expanded.remove(relativePath)) {
        session->setExpandedCodebaseRelativePaths(expanded);
    } else {
        expanded.insert(relativePath);
        session->setExpandedCodebaseRelativePaths(expanded);
        loadCodebaseChildrenIfNeeded(sessionID, relativePath);
    }
    m_store.persistSessions();
}

bool CodebaseTreeService::isDirectoryExpanded(const QString& relativePath, const QUuid& sessionID) const
{
    if (relativePath.isEmpty())
        return false;
    const TerminalSession* session = m_store.session(sessionID);
    return session && session->expandedCodebaseRelativePaths().contains(relativePath);
}

void CodebaseTreeService::loadCodebaseChildrenIfNeeded(const QUuid& sessionID, const QString& relativePath)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session || session->isSSH())
        return;
    const std::optional<QString> root = resolvedCodebaseRootPath(*session);
    if (!root)
        return;
    SessionCodebaseState* state = m_store.codebaseState(sessionID);
    if (state->isLoaded(relativePath) || state->isLoading(relativePath))
        return;
    loadCodebaseChildren({relativePath}, sessionID, *root, false);
}

void CodebaseTreeService::loadCodebaseChildren(const QStringList& relativePaths, const QUuid& sessionID,
                                               const QString& rootPath, bool reload)
{
    if (relativePaths.isEmpty())
        return;
    QPointer<SessionCodebaseState> state = m_store.codebaseState(sessionID);
    QStringList kept;
    for (const QString& path : relativePaths) {
        if (state->isLoading(path)) {
            // A listing runs already; when this is a change on disk, list once more after it.
            if (reload)
                state->dirtyRelativePaths.insert(path);
            continue;
        }
        if (!reload && state->isLoaded(path))
            continue;
        if (!kept.contains(path))
            kept.append(path);
    }
    if (kept.isEmpty())
        return;
    for (const QString& path : kept) {
        state->insertLoading(path);
        state->removeError(path);
    }
    const bool requireSecurityScope = isSandboxedNow();
    const FileTreeLoader loader = m_loader;
    QPointer<CodebaseTreeService> service(this);
    m_backgroundRunner([service, state, sessionID, kept, rootPath, requireSecurityScope, loader] {
        for (const QString& path : kept) {
            FileTreeLoader::Result result = loader.loadChildren(path, rootPath, requireSecurityScope);
            if (result.failure) {
                if (const auto* access = std::get_if<FileTreeAccessError>(&*result.failure)) {
                    qCCritical(lcCodebase, "File tree access denied for %s: %s", qUtf8Printable(privatePath(rootPath)),
                               qUtf8Printable(fileTreeAccessErrorName(*access)));
                } else {
                    qCCritical(lcCodebase, "Failed to load codebase children for %s: %s",
                               qUtf8Printable(privatePath(rootPath)),
                               qUtf8Printable(std::get<FileTreeLoader::SystemError>(*result.failure).description));
                }
            }
            // Each level lands on its own, in batch order.
            MainThread::postToApplication(
                [service, state, sessionID, path, result = std::move(result), requireSecurityScope, rootPath] {
                    if (service)
                        service->applyResult(state, sessionID, path, result, requireSecurityScope, rootPath);
                });
        }
    });
}

void CodebaseTreeService::applyResult(QPointer<SessionCodebaseState> state, const QUuid& sessionID,
                                      const QString& relativePath, const FileTreeLoader::Result& result,
                                      bool requireSecurityScope, const QString& rootPath)
{
    if (!state)
        return;
    if (result.succeeded()) {
        state->setChildren(relativePath, result.nodes);
        state->removeLoading(relativePath);
        state->setNeedsCodebaseRootReauthorization(false);
    } else if (std::holds_alternative<FileTreeAccessError>(*result.failure)) {
        state->removeLoading(relativePath);
        if (requireSecurityScope)
            state->setNeedsCodebaseRootReauthorization(true);
        else
            state->setError(relativePath, SessionCodebaseState::loadFailedText);
    } else {
        state->removeLoading(relativePath);
        state->setError(relativePath, SessionCodebaseState::loadFailedText);
    }
    // A change arrived while this listing ran: list the level again, if the tree still shows
    // this state.
    if (state->dirtyRelativePaths.remove(relativePath) && m_store.codebaseState(sessionID) == state.data())
        loadCodebaseChildren({relativePath}, sessionID, rootPath, true);
}

void CodebaseTreeService::startWatchingCodebase(const QUuid& sessionID)
{
    stopWatchingCodebase(sessionID);
    TerminalSession* session = m_store.session(sessionID);
    if (!session || session->isSSH() || !session->codebaseRoot())
        return;
    const std::optional<QString> root = resolvedCodebaseRootPath(*session);
    if (!root || !session->prefersCodebaseExpanded())
        return;
    QPointer<CodebaseTreeService> service(this);
    auto watcher = std::make_unique<FileTreeWatcher>(
        *root,
        [service, sessionID](const QSet<QString>& paths) {
            if (service)
                service->handleCodebaseChanges(sessionID, paths);
        },
        &m_store.clock(), m_monitorFactory);
    FileTreeWatcher* started = watcher.get();
    m_watchers[sessionID] = std::move(watcher);
    started->start();
}

void CodebaseTreeService::stopWatchingCodebase(const QUuid& sessionID)
{
    const auto found = m_watchers.find(sessionID);
    if (found == m_watchers.end())
        return;
    std::unique_ptr<FileTreeWatcher> watcher = std::move(found->second);
    m_watchers.erase(found);
    watcher->stop();
}

FileTreeWatcher* CodebaseTreeService::watcher(const QUuid& sessionID) const
{
    const auto found = m_watchers.find(sessionID);
    return found == m_watchers.end() ? nullptr : found->second.get();
}

void CodebaseTreeService::handleCodebaseChanges(const QUuid& sessionID, const QSet<QString>& affectedPaths)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session || !session->prefersCodebaseExpanded())
        return;
    const std::optional<QString> root = resolvedCodebaseRootPath(*session);
    if (!root)
        return;
    SessionCodebaseState* state = m_store.codebaseState(sessionID);
    // The loaded and loading levels are few, the delivered paths may be thousands: walk the
    // levels.
    QSet<QString> shown = state->loadingRelativePaths();
    const auto children = state->childrenByRelativePath();
    for (auto level = children.keyBegin(); level != children.keyEnd(); ++level)
        shown.insert(*level);
    QStringList levels;
    for (const QString& path : shown) {
        if (affectedPaths.contains(path))
            levels.append(path);
    }
    if (levels.isEmpty())
        return;
    // Shallow levels first, so that a parent's new entries come before its children's.
    std::sort(levels.begin(), levels.end(), [](const QString& a, const QString& b) {
        const qsizetype depthA = a.isEmpty() ? 0 : a.count(QLatin1Char('/')) + 1;
        const qsizetype depthB = b.isEmpty() ? 0 : b.count(QLatin1Char('/')) + 1;
        return depthA != depthB ? depthA < depthB : a < b;
    });
    for (const QString& path : levels)
        state->removeError(path);
    loadCodebaseChildren(levels, sessionID, *root, true);
}

void CodebaseTreeService::refreshCurrentDirectoryHighlight(const QUuid& sessionID)
{
    TerminalSession* session = m_store.session(sessionID);
    if (!session)
        return;
    SessionCodebaseState* state = m_store.codebaseState(sessionID);
    if (session->isSSH()) {
        state->setCurrentDirectoryRelativePath(std::nullopt);
        return;
    }
    const std::optional<QString> root = resolvedCodebaseRootPath(*session);
    if (!root) {
        state->setCurrentDirectoryRelativePath(std::nullopt);
        return;
    }
    state->setCurrentDirectoryRelativePath(CanonicalPath::relativePath(session->currentDirectory(), *root));
}
