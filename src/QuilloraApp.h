#pragma once

#include "App/LaunchArguments.h"
#include "Platform/SingleInstance.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <memory>

class AppDelegate;
class AppState;
class AppUpdater;
class CustomShortcutStore;
class DictationService;
class MainWindow;
class ManPageService;
class SettingsPaneView;

// The application: its long-lived objects, its main window with the menus, and the life cycle
// around them.
//
// The long-lived objects are made in this order and live for the whole run: the delegate, the
// settings model (AppState, which makes the session store and the metrics sampler), the
// updater, the custom shortcut store, and the shared documentation and dictation services.
//
// While the main window is shown the metrics sampler runs (paused while another application is
// active), the quit guard and the folder opener know the session store, and the updater is
// asked for a background check at once and then every hour (it reaches its feed at most twice
// a day). Closing the main window quits, through the same confirmation as the Quit command.
// The session list is written when the application quits, whether or not the window is still
// open. SIGTERM, SIGINT and SIGHUP quit without asking.
//
// Main thread only.
class QuilloraApp final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds backgroundUpdateInterval{3600};

    explicit QuilloraApp(const LaunchArguments& launch, QObject* parent = nullptr);
    ~QuilloraApp() override;

    // Opens the main window.
    void start();

    // A later launch's arguments: folders to open, a state file to write, or else the main
    // window to bring forward.
    void handleMessage(const SingleInstance::Message& message);

    // Quits after the confirmation (when jobs run); true when it goes ahead.
    bool requestQuit();
    // Quits without asking (a termination signal).
    void quitNow();

    AppState& appState() const { return *m_appState; }
    MainWindow* mainWindow() const;

private:
    void openMainWindow();
    void mainWindowShown();
    void mainWindowHidden();
    void openSettings();
    void applyAppearanceMode();
    void finalSave();

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<AppUpdater> m_appUpdater;
    std::unique_ptr<CustomShortcutStore> m_shortcutStore;
    ManPageService* m_manPageService;
    DictationService* m_dictation;

    QPointer<MainWindow> m_mainWindow;
    QPointer<SettingsPaneView> m_settingsWindow;
    QTimer m_updateTimer;
    QPalette m_systemPalette;
    bool m_terminating = false;
};
