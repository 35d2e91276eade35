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

std::optional<SuggestionKeyMonitor::Key> SuggestionKeyMonitor::consumableKey(QObject* receiver, const QKeyEvent& event) const
{
    if (!m_terminalView)
        return std::nullopt;
    QWidget* window = m_terminalView->window();
    if (!window || QApplication::activeWindow() != window)
        return std::nullopt;
    // Keys that travel up to parents are looked at once, at the focused widget.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || receiver != focus || focus->window() != window)
        return std::nullopt;
    if (focus != m_terminalView && !m_terminalView->isAncestorOf(focus))
        return std::nullopt;
    return keyFor(event.key(), event.modifiers(), m_acceptsWithTab);
}

bool SuggestionKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const std::optional<Key> key = consumableKey(watched, *keyEvent);
    if (!key || !m_handler)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // The key press that follows is ours to decide: no shortcut may take it first.
        event->accept();
        return true;
    }
    return m_handler(*key);
}
