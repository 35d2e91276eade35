#pragma once

#include "Models/AmbientTerminalColor.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AccessibilityPreferences;
class CapsuleBadge;
class ChromeLabel;
class QLabel;
class QLineEdit;
class QMenu;
class RemoteFileTreeView;
class RemoteSessionState;
class SessionCodebaseView;
class SessionStore;
class SymbolButton;
class TerminalSession;

// One entry of the sidebar's session list: an activity dot, the name with its badges (SSH,
// Exited, a lock while the name is the user's), the working directory in short form, a
// chevron that shows or hides the session's file tree and a close button that appears while
// the row is hovered or selected. Behind it lies a faint reflection of the session's own
// terminal colour.
//
// A click selects the session (not while its name is being edited); a double click on the name
// edits it in place (Return keeps a changed name and locks it against automatic renaming;
// Escape or a click elsewhere drops the edit; either way the terminal gets the keyboard focus
// back). The context menu offers Restart Shell, Reconnect, Disconnect, Rename, Smart Rename,
// the name lock and Close Session.
//
// Every change goes through the store. Main thread only.
class SessionRowView final : public QWidget {
    Q_OBJECT

public:
    // `store` must outlive the row's use of it; the row keeps a guarded pointer.
    SessionRowView(TerminalSession* session, SessionStore* store, QWidget* parent = nullptr,
                   AccessibilityPreferences* accessibility = nullptr);
    ~SessionRowView() override;

    TerminalSession* session() const { return m_session; }

    // Inputs from the sidebar.
    void setSidebarFontSize(qreal size);
    void setAmbientColor(const AmbientTerminalColor& color);
    void setAmbientReflectionIntensity(double intensity);
    void setSelected(bool selected);
    bool isSelected() const { return m_isSelected; }

    // Called for a click on the row, and for the close button or "Close Session".
    std::function<void()> onSelect;
    std::function<void()> onClose;

    bool isHovered() const { return m_isHovered; }
    bool isRenaming() const { return m_isRenaming; }
    QString renameDraft() const { return m_renameDraft; }

    // The inline rename: start with the current name; commit (Return); cancel (Escape, the
    // field losing the focus, the row going away).
    void beginRename();
    void commitRename();
    void cancelRename();

    // The colour of the activity dot: ended shells in tertiary text, idle ones in the idle
    // colour, active ones in the active colour.
    QColor activityDotColor() const;
    // Whether the close button shows (hovered or selected).
    bool isCloseButtonShown() const;
    // The session's context menu, owned by `parent`.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void applyFonts();
    void endRename();
    void setHovered(bool hovered);
    // Places the codebase tree panel in the tree slot while `shown`, and removes it otherwise.
    void syncCodebasePanel(bool shown);
    // Places the remote file browser in the tree slot while `shown` (an SSH session), and
    // removes it otherwise.
    void syncRemotePanel(bool shown);
    void ensureTreeSlotLayout();

    QPointer<TerminalSession> m_session;
    QPointer<SessionStore> m_store;
    QPointer<RemoteSessionState> m_remote;
    AccessibilityPreferences* m_accessibility;

    qreal m_fontSize = 12;
    AmbientTerminalColor m_ambientColor;
    double m_ambientIntensity = 0;
    bool m_isSelected = false;
    bool m_isHovered = false;
    bool m_isRenaming = false;
    QString m_renameDraft;

    QWidget* m_dot;
    ChromeLabel* m_nameLabel;
    QLineEdit* m_renameField;
    CapsuleBadge* m_sshBadge;
    CapsuleBadge* m_exitedBadge;
    QLabel* m_lockMark;
    ChromeLabel* m_directoryLabel;
    SymbolButton* m_chevron;
    SymbolButton* m_closeButton;
    QWidget* m_treeSlot;
    QPointer<SessionCodebaseView> m_codebasePanel;
    QPointer<RemoteFileTreeView> m_remotePanel;
};
