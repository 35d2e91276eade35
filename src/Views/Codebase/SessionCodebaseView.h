#pragma once

#include "Views/Codebase/FileTreeRowView.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class ChromeLabel;
class GitService;
class QHBoxLayout;
class QVBoxLayout;
class SessionCodebaseState;
class SessionStore;
class TerminalSession;

// The codebase tree of a local session, shown under its sidebar row while the session is
// selected and its tree expanded: a header with the root folder's name, a git history button
// when the root is a repository and "Pin" while no folder is pinned, then the tree's rows.
// In place of the tree it shows a spinner while the root level loads for the first time, the
// root level's "Unable to load folder", or, when a pinned folder can no longer be read, the
// prompt to grant it again. A level that is listed again keeps its entries on screen.
//
// The panel keeps no tree of its own: it follows the session, its tree state (looked up again
// on each refresh, since the store replaces it to reset a tree) and the store, and forwards
// the user's actions to the store's tree service. It owns the one GitService that its header
// and its rows share. Main thread only.
class SessionCodebaseView final : public QWidget {
    Q_OBJECT

public:
    SessionCodebaseView(TerminalSession* session, SessionStore* store, qreal sidebarFontSize, QWidget* parent = nullptr);
    ~SessionCodebaseView() override;

    GitService* gitService() const { return m_gitService; }
    std::optional<bool> rootHasGitRepo() const { return m_rootHasGitRepo; }
    // The rows shown, in order.
    QList<FileTreeRowView*> rows() const;
    FileTreeRowView* row(const QString& relativePath) const;

    // Builds the panel again from the state now (it also does so by itself after changes).
    void refreshNow();
    // "Pin": asks for a folder starting at `startPath` and pins it, expanded.
    void attachFolder(const QString& startPath);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void observe(SessionCodebaseState* state);
    void appendRows(const QString& parentPath, const QList<FileTreeNode>& nodes, int level,
                    const std::optional<QString>& current, const QSet<QString>& ancestors);
    QWidget* makeReauthorizePrompt();
    bool folderHasGitRepo(const FileTreeNode& node);
    void clearContent();
    void addContent(QWidget* widget);

    QPointer<TerminalSession> m_session;
    QPointer<SessionStore> m_store;
    QUuid m_sessionID;
    qreal m_fontSize;
    GitService* m_gitService;
    QPointer<SessionCodebaseState> m_state;
    std::optional<bool> m_rootHasGitRepo;
    std::optional<QString> m_checkedRoot;
    // Whether a folder holds ".git", checked once per folder while the panel lives.
    QHash<QString, bool> m_gitRepoByPath;
    bool m_refreshScheduled = false;

    QVBoxLayout* m_column;
    QWidget* m_header;
    QHBoxLayout* m_headerLayout;
    ChromeLabel* m_rootName;
    QWidget* m_gitButton = nullptr;
    QWidget* m_pinButton;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};
