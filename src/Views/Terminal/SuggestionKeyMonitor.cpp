#include "Views/Terminal/SuggestionKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>

SuggestionKeyMonitor::SuggestionKeyMonitor(QObject* parent)
    : QObject(parent)
{
}

SuggestionKeyMonitor::~SuggestionKeyMonitor()
{
    setActive(false);
}

void SuggestionKeyMonitor::setActive(bool active)
{
    if (active == m_installed || !qApp)
        return;
    m_installed = active;
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

std::optional<SuggestionKeyMonitor::Key> SuggestionKeyMonitor::keyFor(int key, Qt::KeyboardModifiers modifiers,
                                                                      bool acceptsWithTab)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Up: return Key::up;
    case Qt::Key_Down: return Key::down;
    case Qt::Key_Right: return Key::accept;
    case Qt::Key_Tab:
        if (acceptsWithTab && !(modifiers & Qt::ShiftModifier))
            return Key::accept;
        return std::nullopt;
    case Qt::Key_Escape: return Key::dismiss;
    default: return std::nullopt;
    }
}

bool SuggestionKeyMonitor::handsLineToShell(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
    case 0: return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Delete: return true;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool SuggestionKeyMonitor::isTerminalFocused(QObject* receiver) const
{
    if (!m_terminalView)
        return false;
    QWidget* window = m_terminalView->window();
    if (!window || QApplication::activeWindow() != window)
        return false;
    // Keys that travel up to parents are looked at once, at the focused widget.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || receiver != focus || focus->window() != window)
        return false;
    return focus == m_terminalView || m_terminalView->isAncestorOf(focus);
}

bool SuggestionKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (!m_handler || !isTerminalFocused(watched))
        return QObject::eventFilter(watched, event);
    if (const std::optional<Key> key = keyFor(keyEvent->key(), keyEvent->modifiers(), m_acceptsWithTab)) {
        if (type == QEvent::ShortcutOverride) {
            // The key press that follows is ours to decide: no shortcut may take it first.
            event->accept();
            return true;
        }
        return m_handler(*key);
    }
    // Reported once the press is really on its way to the shell (no shortcut took it).
    if (type == QEvent::KeyPress && handsLineToShell(keyEvent->key(), keyEvent->modifiers()))
        m_handler(Key::shell);
    return QObject::eventFilter(watched, event);
}
