#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

class TerminalView;

// The menu a right click opens over a terminal (where no program takes the mouse): Copy (with
// a selection), Paste (with text on the clipboard), Select All (which also becomes the primary
// selection), Find… (opens the find bar, as the Edit menu's item does) and Clear Scrollback
// (with history above the screen). Items show the chords of the key table.
//
// The menu acts on the terminal it was made for and does nothing once that is gone. Main
// thread only.
class TerminalContextMenu final : public QMenu {
    Q_OBJECT

public:
    // `find` opens the find bar; the default posts the Find… command's notification.
    explicit TerminalContextMenu(TerminalView& terminal, std::function<void()> find = {}, QWidget* parent = nullptr);
    ~TerminalContextMenu() override;

    // Opens a menu for `terminal` at `globalPosition`; it deletes itself when closed.
    static TerminalContextMenu* popUp(TerminalView& terminal, const QPoint& globalPosition);

    QAction* copyAction() const { return m_copy; }
    QAction* pasteAction() const { return m_paste; }
    QAction* selectAllAction() const { return m_selectAll; }
    QAction* findAction() const { return m_find; }
    QAction* clearScrollbackAction() const { return m_clearScrollback; }

private:
    QPointer<TerminalView> m_terminal;
    QAction* m_copy;
    QAction* m_paste;
    QAction* m_selectAll;
    QAction* m_find;
    QAction* m_clearScrollback;
};
