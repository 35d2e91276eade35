#include "Views/Terminal/TerminalContextMenu.h"

#include "App/AppNotifications.h"
#include "Platform/KeyChords.h"
#include "Platform/NotificationCenter.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The chord shows beside the item; the menus of the window carry the working shortcut.
void showChord(QAction* action, KeyChords::Command command)
{
    const QList<QKeySequence> sequences = KeyChords::shortcuts(command);
    if (sequences.isEmpty())
        return;
    action->setShortcut(sequences.first());
    action->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

TerminalContextMenu::TerminalContextMenu(TerminalView& terminal, std::function<void()> find, QWidget* parent)
    : QMenu(parent)
    , m_terminal(&terminal)
{
    setObjectName(QStringLiteral("terminal-context-menu"));
    if (!find)
        find = [] { NotificationCenter::defaultCenter().post(QString::fromLatin1(AppNotifications::findInTerminal)); };

    const auto withTerminal = [this](void (TerminalView::*operation)()) {
        return [this, operation] {
            if (m_terminal)
                (m_terminal->*operation)();
        };
    };
    m_copy = addAction(QStringLiteral("Copy"), this, withTerminal(&TerminalView::copy));
    m_copy->setObjectName(QStringLiteral("terminal-context-copy"));
    m_copy->setEnabled(terminal.hasSelection());
    showChord(m_copy, KeyChords::Command::Copy);

    m_paste = addAction(QStringLiteral("Paste"), this, withTerminal(&TerminalView::paste));
    m_paste->setObjectName(QStringLiteral("terminal-context-paste"));
    m_paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    showChord(m_paste, KeyChords::Command::Paste);

    m_selectAll = addAction(QStringLiteral("Select All"), this, withTerminal(&TerminalView::selectAll));
    m_selectAll->setObjectName(QStringLiteral("terminal-context-select-all"));
    showChord(m_selectAll, KeyChords::Command::SelectAll);

    addSeparator();
    m_find = addAction(QStringLiteral("Find\u2026"), this, [find] { find(); });
    m_find->setObjectName(QStringLiteral("terminal-context-find"));
    showChord(m_find, KeyChords::Command::Find);

    addSeparator();
    m_clearScrollback = addAction(QStringLiteral("Clear Scrollback"), this, withTerminal(&TerminalView::clearScrollback));
    m_clearScrollback->setObjectName(QStringLiteral("terminal-context-clear-scrollback"));
    m_clearScrollback->setEnabled(terminal.canScroll());
}

TerminalContextMenu::~TerminalContextMenu() = default;

TerminalContextMenu* TerminalContextMenu::popUp(TerminalView& terminal, const QPoint& globalPosition)
{
    auto* menu = new TerminalContextMenu(terminal, {}, &terminal);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    return menu;
}
