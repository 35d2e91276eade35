#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// Lets the suggestion panel see the keys that drive it before the terminal view turns them
// into bytes for the shell: an application-wide event filter, installed only while the panel
// shows, that offers Up, Down, Right (accept), Tab (accept, while Tab acceptance is on and
// without Shift) and Escape (dismiss) to a handler, and swallows a key only when the handler
// used it. Every other key, and every key while neither the terminal view nor a widget inside
// it has the keyboard focus in the active window, or with Ctrl, Alt or Meta held, goes on
// unchanged.
//
// The filter also answers the shortcut pass of such a key while the panel would take it, so
// that an application shortcut on the same key (Escape closing the documentation) does not
// fire while the panel shows.
//
// A key that goes on to the shell and makes it take over the line instead of typing into it
// (Tab when the panel does not take it, Return, a key with Ctrl or Alt, the editing and
// function keys: completion, its questions and menus, history search, a program started from
// the line editor) is reported to the handler as `shell`, and always goes on.
//
// Main thread only.
class SuggestionKeyMonitor final : public QObject {
    Q_OBJECT

public:
    enum class Key { up, down, accept, dismiss, shell };
    // True when the key was used (then it is swallowed).
    using Handler = std::function<bool(Key)>;

    explicit SuggestionKeyMonitor(QObject* parent = nullptr);
    ~SuggestionKeyMonitor() override;

    void setTerminalView(QWidget* view) { m_terminalView = view; }
    QWidget* terminalView() const { return m_terminalView; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setAcceptsWithTab(bool accepts) { m_acceptsWithTab = accepts; }
    bool acceptsWithTab() const { return m_acceptsWithTab; }

    // Installs (true) or removes (false) the filter; repeating a value changes nothing.
    void setActive(bool active);
    bool isInstalled() const { return m_installed; }

    // The panel key of a key press, from the key and modifiers alone.
    static std::optional<Key> keyFor(int key, Qt::KeyboardModifiers modifiers, bool acceptsWithTab);
    // Whether a key press that is no panel key hands the line to the shell (see above); a
    // modifier pressed alone, and text typed without Ctrl or Alt, do not.
    static bool handsLineToShell(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The terminal view, or a widget inside it, has the keyboard focus in the active window
    // and `receiver` is that widget.
    bool isTerminalFocused(QObject* receiver) const;

    QPointer<QWidget> m_terminalView;
    Handler m_handler;
    bool m_acceptsWithTab = true;
    bool m_installed = false;
};
