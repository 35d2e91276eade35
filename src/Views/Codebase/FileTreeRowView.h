#pragma once

#include "Models/FileTreeNode.h"
#include "Views/Chrome/TreeRowWidget.h"

#include <QPointer>
#include <QString>
#include <QUuid>

class ChromeLabel;
class GitHistoryButton;
class GitService;
class QMenu;
class QMimeData;
class SessionStore;
class SymbolButton;

// One line of a codebase tree: a chevron (folders) or a blank square (files), the folder or
// document icon, the name, a git button on a folder that holds ".git", and a dot on the row of
// the shell's current folder. Its background shows, in this order of precedence, the selected
// file, the current folder, a folder above the current folder, the pointer.
//
// A click opens or closes a folder, or selects a file; a double click types into the session
// (a folder: "cd -- '<path>'" and Return, only while the shell waits at an idle, empty local
// prompt, else the quoted path alone; a file: its quoted path, without Return). The context
// menu offers "Open in Terminal" or "Insert Path", "Reveal in File Manager" and "Copy Path"
// (the bare path). The row can be dragged out as the item's file URL (text/uri-list).
//
// The tree panel builds the rows from the session's tree state and builds them again when it
// changes. Main thread only.
class FileTreeRowView final : public TreeRowWidget {
    Q_OBJECT

public:
    struct Marks {
        bool isExpanded = false;
        bool isSelected = false;
        bool isCurrentDirectory = false;
        bool isCurrentDirectoryAncestor = false;
        bool hasGitRepo = false;
    };

    FileTreeRowView(SessionStore* store, const QUuid& sessionID, GitService* gitService, const FileTreeNode& node,
                    int level, qreal sidebarFontSize, const Marks& marks, QWidget* parent = nullptr);
    ~FileTreeRowView() override;

    const FileTreeNode& node() const { return m_node; }
    const Marks& marks() const { return m_marks; }

    // The fill of the background (transparent for none).
    QColor backgroundFill() const override;
    QString toolTipText() const;

    // The click and double-click actions.
    void handleTap() override;
    void handleDoubleClick() override;
    // Puts the bare path on the clipboard.
    void copyPath() const;
    QMenu* makeContextMenu(QWidget* parent) override;
    // What a drag out of the row carries: the item's file URL (text/uri-list).
    QMimeData* makeDragData() const;

    // The path as typed: always in single quotes ('\'' for a quote inside).
    static QString quotedPath(const QString& path);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void typeIntoSession(const QString& text, bool pressesReturn);

    QPointer<SessionStore> m_store;
    QUuid m_sessionID;
    FileTreeNode m_node;
    qreal m_fontSize;
    Marks m_marks;
};
