#include "Views/TerminalFocusKeeper.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <memory>

TerminalFocusKeeper::TerminalFocusKeeper(QWidget* root, std::function<QWidget*()> terminal,
                                         std::function<void()> requestFocus, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_terminal(std::move(terminal))
    , m_requestFocus(std::move(requestFocus))
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TerminalFocusKeeper::focusChanged);
}

TerminalFocusKeeper::~TerminalFocusKeeper()
{
    qApp->removeEventFilter(this);
}

bool TerminalFocusKeeper::takesText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (widget->property("quilloraTakesKeyboard").toBool())
        return true;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return !field->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    // The terminal and other widgets that read typed text through the input method.
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

QWidget* TerminalFocusKeeper::watchedWindow() const
{
    return m_root ? m_root->window() : nullptr;
}

QWidget* TerminalFocusKeeper::firstKeyReceiver() const
{
    // As Qt picks it: the focus widget, else the window itself.
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : watchedWindow();
}

bool TerminalFocusKeeper::belongsToWindow(const QWidget* widget) const
{
    QWidget* window = watchedWindow();
    return widget && window && widget->window() == window;
}

void TerminalFocusKeeper::focusChanged(QWidget* old, QWidget* now)
{
    Q_UNUSED(old)
    // Focus moved to a widget of the window that takes no text, or to nothing while the
    // window stays active.
    const bool lost = now ? belongsToWindow(now) && !takesText(now) : watchedWindow() && watchedWindow()->isActiveWindow();
    if (lost)
        scheduleReclaim();
}

bool TerminalFocusKeeper::needsReclaim() const
{
    QWidget* window = watchedWindow();
    if (!window || !window->isActiveWindow() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    QWidget* terminal = m_terminal ? m_terminal() : nullptr;
    if (!terminal || !terminal->isVisible())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == terminal)
        return false;
    return !focus || (belongsToWindow(focus) && !takesText(focus));
}

void TerminalFocusKeeper::scheduleReclaim()
{
    if (m_reclaimPending)
        return;
    // After the click, the closing menu or the closing dialog has finished moving the focus.
    m_reclaimPending = true;
    QMetaObject::invokeMethod(this, &TerminalFocusKeeper::reclaim, Qt::QueuedConnection);
}

void TerminalFocusKeeper::reclaim()
{
    m_reclaimPending = false;
    if (needsReclaim() && m_requestFocus)
        m_requestFocus();
}

bool TerminalFocusKeeper::deliverToTextField(QWidget* field, QEvent* event)
{
    // The field sees the key first and Qt offers what it leaves to the field's parents, up to
    // the window. Return, Enter and Escape are such keys: a field confirms or cancels itself
    // and lets them travel on (a dialog takes them for its default and cancel buttons). Their
    // way up passes widgets that take no text, and by then the field may have hidden itself
    // and the focus moved on; still the key began in the field and must not become the
    // shell's. So the key makes its whole way here, marked, and is finished when it returns.
    if (m_textKeys.contains(event) || !belongsToWindow(field))
        return false;
    QWidget* terminal = m_terminal ? m_terminal() : nullptr;
    if (terminal && (field == terminal || terminal->isAncestorOf(field)))
        return false;
    m_textKeys.append(event);
    qApp->notify(field, event);
    m_textKeys.removeOne(event);
    event->accept();
    return true;
}

bool TerminalFocusKeeper::redirectKey(QWidget* target, QEvent* event)
{
    if (m_redirecting || m_textKeys.contains(event) || !belongsToWindow(target) || takesText(target))
        return false;
    QWidget* terminal = m_terminal ? m_terminal() : nullptr;
    // With the focus in the terminal every key starts there; what it leaves goes on to its
    // parents as usual.
    if (!terminal || !terminal->isVisible() || QApplication::focusWidget() == terminal || terminal == target
        || terminal->isAncestorOf(target))
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    const std::unique_ptr<QEvent> copy(event->clone());
    copy->setAccepted(false);
    // What the terminal leaves goes on to its parents, the window among them: not again.
    m_redirecting = true;
    QCoreApplication::sendEvent(terminal, copy.get());
    m_redirecting = false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The terminal claims the keys the shell needs; the application's chords go on to the
        // menus as usual.
        if (!copy->isAccepted())
            return false;
        event->accept();
        return true;
    }
    scheduleReclaim();
    event->accept();
    return true;
}

bool TerminalFocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched->isWidgetType() && takesText(static_cast<QWidget*>(watched))
            && deliverToTextField(static_cast<QWidget*>(watched), event))
            return true;
        if (watched->isWidgetType() && redirectKey(static_cast<QWidget*>(watched), event))
            return true;
        break;
    case QEvent::ShortcutOverride:
        // The check that asks whether a key is a shortcut starts at the focus widget and goes
        // up to the window; only where it starts may the terminal claim the key.
        if (watched->isWidgetType() && watched == firstKeyReceiver() && redirectKey(static_cast<QWidget*>(watched), event))
            return true;
        break;
    case QEvent::WindowActivate:
        if (watched == watchedWindow())
            scheduleReclaim();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
