#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;

// Keeps the keyboard with the selected session's terminal in the main window.
//
// Only widgets that take text keep the keyboard focus: the terminal itself, line edits and
// editable text boxes (the rename field, the find field, a dialog's fields), and widgets that
// set the dynamic property "quilloraTakesKeyboard" to true. When the focus lands anywhere
// else in the window (a click on empty sidebar space, on a list, on a button that takes focus,
// the menu bar after a menu was closed with Escape) or on nothing while the window is active
// (a closed dialog or popup that left no focus behind), the keeper asks for the terminal
// focus again, after the event that moved it has been handled.
//
// Until the focus is back, no keystroke is lost: a key press or shortcut check aimed at a
// widget of the window that does not take text goes to the terminal instead. A key that a text
// field got first stays out of the terminal, also when the field leaves it unhandled (Return
// that confirms a rename, Escape that cancels one) and Qt offers it to the field's parents.
// Other windows (dialogs, menus, the settings window) are left alone.
//
// Main thread only.
class TerminalFocusKeeper final : public QObject {
    Q_OBJECT

public:
    // `root` is any widget of the watched window (its window() is looked up on every event, so
    // it may be placed in the window later). `terminal` returns the terminal that should have
    // the keyboard (null when there is none, e.g. with no session selected); `requestFocus`
    // asks for it to get the focus.
    TerminalFocusKeeper(QWidget* root, std::function<QWidget*()> terminal, std::function<void()> requestFocus,
                        QObject* parent = nullptr);
    ~TerminalFocusKeeper() override;

    // Whether `widget` keeps the keyboard focus when it gets it.
    static bool takesText(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* watchedWindow() const;
    bool belongsToWindow(const QWidget* widget) const;
    QWidget* firstKeyReceiver() const;
    void focusChanged(QWidget* old, QWidget* now);
    void scheduleReclaim();
    void reclaim();
    bool needsReclaim() const;
    bool redirectKey(QWidget* target, QEvent* event);
    bool deliverToTextField(QWidget* field, QEvent* event);

    QPointer<QWidget> m_root;
    std::function<QWidget*()> m_terminal;
    std::function<void()> m_requestFocus;
    bool m_reclaimPending = false;
    bool m_redirecting = false;
    // Key presses on their way from a text field up to its window; never redirected.
    QList<const QEvent*> m_textKeys;
};
