#pragma once

#include "Models/RemoteFileEntry.h"
#include "Views/Chrome/TreeRowWidget.h"

#include <QPointer>
#include <QList>
#include <QUrl>

#include <functional>

class QMenu;
class QMimeData;
class RemoteSessionState;

// One line of the remote file tree: a chevron (folders and links to folders) or a blank
// square, the kind's icon, the name, a small busy bar while an open folder is listed again,
// and a dot on the row of the remote shell's working directory.
//
// A click opens or closes a folder; a double click opens a folder in the remote shell or
// inserts any other entry's path at the prompt. The context menu offers the folder or file
// actions and the two copy items. A folder row takes local files dropped on it for upload.
//
// The row holds no remote logic: everything it does goes through its context, which the tree
// view fills. Main thread only.
class RemoteFileTreeRow final : public TreeRowWidget {
    Q_OBJECT

public:
    // What every row of one tree shares.
    struct Context {
        QPointer<RemoteSessionState> remote;
        qreal sidebarFontSize = 12;
        bool showsHiddenFiles = true;
        QString hostName;
        // Host part of "Copy scp Path".
        QString scpHost;
        bool downloadAsksForDestination = false;
        std::function<void(const RemoteFileEntry&)> onToggle;
        std::function<void(const RemoteFileEntry&)> onOpen;
        std::function<void(const RemoteFileEntry&)> onInsertPath;
        std::function<void(const RemoteFileEntry&)> onDownload;
        std::function<void(const RemoteFileEntry&)> onEdit;
        std::function<void(const RemoteFileEntry&)> onShowAsRoot;
        std::function<void(const RemoteFileEntry&)> onRefresh;
        std::function<void(const QList<QUrl>& urls, const QString& remoteFolder)> onUpload;
        std::function<void(const RemoteFileEntry&)> onChooseUpload;
    };

    RemoteFileTreeRow(const RemoteFileEntry& entry, int level, const Context& context, QWidget* parent = nullptr);
    ~RemoteFileTreeRow() override;

    const RemoteFileEntry& entry() const { return m_entry; }
    bool isFolder() const { return m_entry.isDirectory(); }
    bool isExpanded() const;
    bool isDropTargeted() const { return m_isDropTargeted; }
    bool showsLoadingIndicator() const;
    bool showsWorkingDirectoryDot() const;

    // The fill behind the line (transparent for none): the drop highlight before the hover.
    QColor backgroundFill() const override;

    void handleTap() override;
    void handleDoubleClick() override;
    void copyPath() const;
    void copyScpPath() const;
    QMenu* makeContextMenu(QWidget* parent) override;
    // Hands the URLs of a drop to the context, unfiltered; false when the row takes no drop.
    bool acceptDrop(const QMimeData* data);

    // scpHost + ":" + the path quoted for a shell.
    static QString scpPath(const QString& scpHost, const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    RemoteFileEntry m_entry;
    Context m_context;
    bool m_isDropTargeted = false;
};
