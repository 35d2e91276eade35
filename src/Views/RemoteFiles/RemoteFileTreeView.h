#pragma once

#include "Models/RemoteDirectoryListing.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/RemoteFiles/RemoteFileTreeRow.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ChromeLabel;
class QMessageBox;
class QMimeData;
class QVBoxLayout;
class RemoteSessionCoordinator;
class RemoteSessionState;
class RemoteTransferRow;
class SessionStore;
class TerminalSession;
class UserDefaults;

// The remote file browser under an SSH session's sidebar row: a header (host, tree root, the
// navigation buttons and the options menu while the integration is active), the state of the
// remote shell integration, the remote folder tree, the edited local copies and the last five
// transfers.
//
// The view keeps no remote state of its own: it follows the session's RemoteSessionState and
// hands every action to the session's coordinator, its channel or the store. Local files
// dropped on the tree (or on a folder row) are uploaded into that folder, after asking when
// names clash; files that could not be uploaded are listed afterwards. Main thread only.
class RemoteFileTreeView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString showsHiddenFilesKey = QStringLiteral("remoteTree.showsHiddenFiles");

    // An upload waiting for the answer to the Replace question.
    struct PendingUpload {
        QUuid id;
        QStringList localPaths;
        QString directory;
        QStringList conflicts;
    };

    RemoteFileTreeView(TerminalSession* session, SessionStore* store, qreal sidebarFontSize,
                       QWidget* parent = nullptr, UserDefaults* defaults = nullptr);
    ~RemoteFileTreeView() override;

    // Builds the view again from the state now (it also does so by itself after changes).
    void refreshNow();

    QString hostName() const;
    QString scpHost() const;
    bool showsHiddenFiles() const { return m_showsHiddenFiles; }
    void setShowsHiddenFiles(bool shows);
    RemoteFileTreeRow::Context context() const;

    // Entries of a listing shown under `parent`: no dot-names while hidden files are off, never
    // the folder itself or an empty path.
    QList<RemoteFileEntry> visible(const QList<RemoteFileEntry>& entries, const QString& parent) const;
    static QString truncationNote(const RemoteDirectoryListing& listing);

    // Uploads: local file URLs only; asks first when names clash in a listed folder.
    void requestUpload(const QList<QUrl>& urls, const QString& directory);
    void chooseFilesToUpload(const QString& directory);
    // A drop on the tree: uploads into the tree root; false when the tree takes no drop.
    bool handleDrop(const QMimeData* data);
    // Whether the remote shell waits at an idle prompt, where a typed cd runs; the channel's
    // own answer unless replaced.
    std::function<bool()> isAtIdleRemotePrompt;
    // Lists a remote folder before an upload into it is checked for clashes; the channel's
    // listing unless replaced.
    std::function<void(const QString& directory)> requestsListing;
    // Lets tests stand in for the open panel.
    std::function<QStringList(const QString& directory)> chooseFiles;

    const std::optional<PendingUpload>& pendingReplacement() const { return m_pendingReplacement; }
    const QStringList& skippedUploads() const { return m_skippedUploads; }
    // The Replace question's answer: true uploads every pending file, false none.
    void answerReplacement(bool replace);
    void dismissSkippedUploads();
    static QString replaceTitle(const QStringList& conflicts);

    QList<RemoteFileTreeRow*> rows() const;
    RemoteFileTreeRow* row(const QString& remotePath) const;
    QList<RemoteTransferRow*> transferRows() const;
    // The texts of the status area, in order.
    QStringList statusTexts() const;
    // Whether the tree section shows, and its opacity.
    bool showsTree() const;
    qreal treeOpacity() const;
    // The header's buttons by object name (hidden ones included).
    QWidget* headerControl(const QString& objectName) const;
    QMenu* optionsMenu() const { return m_optionsMenu; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    RemoteSessionCoordinator* coordinator() const;
    bool remotePromptIsIdle() const;
    void listFolder(const QString& directory);
    void scheduleRefresh();
    void scheduleSectionRefresh(void (RemoteFileTreeView::*section)());
    void buildHeader();
    void refreshHeader();
    void refreshStatus();
    void refreshTree();
    void refreshEditedFiles();
    // Scrolls the sidebar (the scroll area around this view) so that `widget` shows.
    void bringIntoView(QWidget* widget);
    void refreshTransfers();
    void appendRows(const QString& folder, int level, const RemoteFileTreeRow::Context& context);
    void addTreeText(const QString& text, ChromeLabel::ColorRole color, qreal size, int indent, const QString& name);
    void addStatusLine(const QString& text, bool showsProgress, QVBoxLayout* into);
    void presentAlerts();
    void upload(const QStringList& localPaths, const QString& directory);
    void checkConflicts(const PendingUpload& request);
    void resumeAwaitingUpload();

    QPointer<TerminalSession> m_session;
    QPointer<SessionStore> m_store;
    QPointer<RemoteSessionState> m_remote;
    QUuid m_sessionID;
    qreal m_fontSize;
    UserDefaults* m_defaults;
    bool m_showsHiddenFiles = true;
    bool m_refreshScheduled = false;
    std::optional<PendingUpload> m_pendingReplacement;
    // A drop into a folder that had no listing yet: held until its listing (or failure) arrives.
    std::optional<PendingUpload> m_awaitingListing;
    QStringList m_skippedUploads;
    // The remote paths of the changed copies shown, to see which are new.
    QSet<QString> m_shownEditedPaths;
    // What bringIntoView() could not show yet because the view was hidden (another session's
    // row selected, or the panel just made): shown as soon as the view is.
    QPointer<QWidget> m_bringIntoViewOnShow;
    QPointer<QMessageBox> m_alert;

    QWidget* m_header;
    ChromeLabel* m_hostLabel;
    ChromeLabel* m_rootLabel;
    QWidget* m_upButton;
    QWidget* m_locationButton;
    QWidget* m_refreshButton;
    QWidget* m_optionsButton;
    QMenu* m_optionsMenu;
    QAction* m_hiddenFilesAction;
    QAction* m_turnOffAction;
    QWidget* m_status;
    QVBoxLayout* m_statusLayout;
    QWidget* m_tree;
    QVBoxLayout* m_treeLayout;
    QWidget* m_edited;
    QVBoxLayout* m_editedLayout;
    QWidget* m_transfers;
    QVBoxLayout* m_transfersLayout;
};
