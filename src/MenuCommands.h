#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppUpdater;
class CustomShortcutStore;
class DictationService;
class ManPageService;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class SessionStore;
class TerminalSession;
class UserDefaults;

// The menu bar of the main window: File (New Session, Connect to Host…, Close Session, Close
// Window, Settings…, Quit), Edit (Copy, Paste, Paste Selection, Select All, Find…), Terminal
// (text sizes, the man page, dictation), Session (Restart Shell, Reconnect, Disconnect, the next
// and previous session, Session 1…9), Custom Shortcuts (only while there are any), Window
// (Minimize, Hide/Show Sidebar, Enter/Exit Full Screen, Quillora) and Help (Check for Updates…,
// About Quillora).
//
// Chords come from KeyChords. Titles and enabled states follow the observed objects at once;
// each action reads the state again when it runs. Most commands act on the selected session and
// do nothing without one.
//
// Main thread only.
class MenuCommands final : public QObject {
    Q_OBJECT

public:
    struct Environment {
        SessionStore* store = nullptr;
        AppUpdater* appUpdater = nullptr;
        CustomShortcutStore* shortcutStore = nullptr;
        ManPageService* manPageService = nullptr;
        DictationService* dictation = nullptr;
        UserDefaults* defaults = nullptr;  // the standard defaults when null

        std::function<void()> openSettings;
        std::function<void()> quit;
        std::function<void()> closeWindow;
        std::function<void()> minimizeWindow;
        std::function<void()> showMainWindow;
        std::function<void()> showAbout;
        std::function<void()> findInTerminal;
        // The sidebar column and full screen of the main window; the items' titles follow
        // the answers of the two questions (refresh() after a change).
        std::function<void()> toggleSidebar;
        std::function<bool()> isSidebarVisible;
        std::function<void()> toggleFullScreen;
        std::function<bool()> isFullScreen;
        std::function<void()> increaseTerminalFontSize;
        std::function<void()> decreaseTerminalFontSize;
        std::function<void()> resetTerminalFontSize;
        std::function<void()> increaseSidebarFontSize;
        std::function<void()> decreaseSidebarFontSize;
    };

    // Fills `menuBar`; chords without a menu item (the second New Session chord) go on
    // `window`.
    MenuCommands(Environment environment, QMenuBar* menuBar, QWidget* window);
    ~MenuCommands() override;

    // The action with the object name `name` ("menu-restart-shell"...), for tests.
    QAction* action(const QString& name) const;
    QMenu* customShortcutsMenu() const { return m_customShortcutsMenu; }

    // Recomputes titles, enabled states and chords.
    void refresh();

private:
    QAction* add(QMenu* menu, const QString& name, const QString& title, std::function<void()> run);
    void rebuildCustomShortcuts();
    void trackSessions();
    TerminalSession* selectedSession() const;

    Environment m_environment;
    QPointer<QMenuBar> m_menuBar;
    QPointer<QWidget> m_window;
    QMenu* m_customShortcutsMenu = nullptr;
    QList<QMetaObject::Connection> m_sessionConnections;
};
