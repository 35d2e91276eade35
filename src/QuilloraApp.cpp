#include "QuilloraApp.h"

#include "App/AppState.h"
#include "App/AppNotifications.h"
#include "App/MainWindowPresenter.h"
#include "AppDelegate.h"
#include "MenuCommands.h"
#include "Platform/DisplayCompositing.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Services/AccessibilityPreferences.h"
#include "Services/AppUpdater.h"
#include "Services/AutocompleteEngine.h"
#include "Services/CustomShortcutStore.h"
#include "Services/Dictation/DictationCommandPhrases.h"
#include "Services/DictationService.h"
#include "Services/FolderServiceProvider.h"
#include "Services/ManPageService.h"
#include "Services/SessionQuitGuard.h"
#include "Services/SessionStore.h"
#include "Services/SystemMetricsSampler.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/MainWindow.h"
#include "Views/Settings/SettingsPaneView.h"
#include "Views/Settings/AssistanceSettingsTab.h"
#include "Views/Dictation/DictationSettingsSection.h"
#include "Views/UiStateSnapshot.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>

namespace {


// The metrics interval of a sampling speed: its raw string read as seconds, 1 when it is not
// a number.
double samplingInterval(UpdateSpeed speed)
{
    bool ok = false;
    const double interval = rawValue(speed).toDouble(&ok);
    return ok ? interval : 1.0;
}

} // namespace

QuilloraApp::QuilloraApp(const LaunchArguments& launch, QObject* parent)
    : QObject(parent)
    , m_delegate(std::make_unique<AppDelegate>())
    , m_appState(std::make_unique<AppState>())
    , m_appUpdater(std::make_unique<AppUpdater>())
    , m_shortcutStore(std::make_unique<CustomShortcutStore>())
    , m_manPageService(&ManPageService::shared())
    , m_dictation(&DictationService::shared())
    , m_systemPalette(QApplication::palette())
{
    MainWindowPresenter::shared().setOpenWindow([this] { openMainWindow(); });
    // The commands dictation will hear, read off the main thread; the recogniser builds its
    // command model from them when dictation is first used.
    DictationCommandPhrases::loadInto(*m_dictation);
    if (!launch.openFolders.isEmpty())
        FolderServiceProvider::shared().openFolders(launch.openFolders);

    m_updateTimer.setInterval(backgroundUpdateInterval);
    connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        m_appUpdater->checkForUpdatesInBackgroundIfDue(QDateTime::currentDateTimeUtc(), UserDefaults::standard());
    });

    // Another application in front pauses the metrics; coming back resumes them at once.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (m_mainWindow && m_mainWindow->isVisible())
            m_appState->metricsSampler().setActive(state == Qt::ApplicationActive);
    });
    connect(m_appState.get(), &AppState::appearanceModeChanged, this, &QuilloraApp::applyAppearanceMode);
    // An installed update waits for the application to quit; quitting asks the quit guard.
    m_appUpdater->setTerminateHandler([this] { requestQuit(); });
    // The session list is written on quitting in every case, also once the window is closed.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QuilloraApp::finalSave);
    applyAppearanceMode();
}

QuilloraApp::~QuilloraApp()
{
    MainWindowPresenter::shared().setOpenWindow({});
    delete m_settingsWindow;
    delete m_mainWindow;
}

void QuilloraApp::start()
{
    openMainWindow();
}

void QuilloraApp::openMainWindow()
{
    if (m_mainWindow) {
        MainWindowPresenter::shared().present();
        return;
    }
    SessionStore& store = m_appState->sessionStore();
    RootView::Services services;
    services.store = &store;
    services.sampler = &m_appState->metricsSampler();
    services.shortcutStore = m_shortcutStore.get();
    services.dictation = m_dictation;
    services.appUpdater = m_appUpdater.get();
    services.manPageService = m_manPageService;
    services.accessibility = &m_appState->accessibility();
    services.folderAccess = &m_appState->folderAccess();

    // Translucent only where a compositor shows it; without one the window stays opaque.
    const bool compositing = DisplayCompositing::isCompositing().value_or(false);
    auto* window = new MainWindow(services, compositing);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_mainWindow = window;
    RootView* root = window->rootView();
    root->openSettings = [this] { openSettings(); };
    root->setSidebarFontSize(m_appState->sidebarFontSize());
    root->setAmbientReflectionIntensity(m_appState->effectiveAmbientReflectionIntensity());
    window->setAppearance(m_appState->terminalAppearance());
    connect(m_appState.get(), &AppState::sidebarFontSizeChanged, root,
            [this, root] { root->setSidebarFontSize(m_appState->sidebarFontSize()); });
    connect(m_appState.get(), &AppState::effectiveAmbientReflectionIntensityChanged, root,
            [this, root] { root->setAmbientReflectionIntensity(m_appState->effectiveAmbientReflectionIntensity()); });
    connect(m_appState.get(), &AppState::terminalAppearanceChanged, window,
            [this, window] { window->setAppearance(m_appState->terminalAppearance()); });

    MenuCommands::Environment environment;
    environment.store = &store;
    environment.appUpdater = m_appUpdater.get();
    environment.shortcutStore = m_shortcutStore.get();
    environment.manPageService = m_manPageService;
    environment.dictation = m_dictation;
    environment.openSettings = [this] { openSettings(); };
    environment.quit = [this] { requestQuit(); };
    environment.closeWindow = [window] { window->close(); };
    environment.minimizeWindow = [window] { window->showMinimized(); };
    environment.showMainWindow = [] { MainWindowPresenter::shared().present(); };
    environment.showAbout = [window] {
        QMessageBox::about(window, QStringLiteral("About Quillora"),
                           QStringLiteral("Quillora %1\nA terminal for your shells, near and remote.")
                               .arg(QApplication::applicationVersion()));
    };
    environment.findInTerminal = [] { NotificationCenter::defaultCenter().post(QString::fromLatin1(AppNotifications::findInTerminal)); };
    AppState* appState = m_appState.get();
    environment.increaseTerminalFontSize = [appState] { appState->increaseTerminalFontSize(); };
    environment.decreaseTerminalFontSize = [appState] { appState->decreaseTerminalFontSize(); };
    environment.resetTerminalFontSize = [appState] { appState->resetTerminalFontSize(); };
    environment.increaseSidebarFontSize = [appState] { appState->increaseSidebarFontSize(); };
    environment.decreaseSidebarFontSize = [appState] { appState->decreaseSidebarFontSize(); };
    environment.toggleSidebar = [root] { root->toggleSidebar(); };
    environment.isSidebarVisible = [root] { return root->isSidebarVisible(); };
    environment.toggleFullScreen = [window] { window->toggleFullScreen(); };
    environment.isFullScreen = [window] { return window->isFullScreenShown(); };
    auto* menus = new MenuCommands(environment, window->menuBar(), window);
    connect(root, &RootView::sidebarVisibleChanged, menus, &MenuCommands::refresh);
    connect(window, &MainWindow::fullScreenChanged, menus, &MenuCommands::refresh);

    window->shouldClose = [this, window] { return m_terminating || m_delegate->applicationShouldTerminate(window); };
    connect(window, &MainWindow::shown, this, &QuilloraApp::mainWindowShown);
    connect(window, &MainWindow::hidden, this, &QuilloraApp::mainWindowHidden);
    connect(window, &MainWindow::closed, this, [this] {
        // Closing the main window quits; the guard has already agreed.
        mainWindowHidden();
        m_terminating = true;
        QCoreApplication::quit();
    });
    window->show();
}

void QuilloraApp::mainWindowShown()
{
    MainWindowPresenter::shared().setWindow(m_mainWindow);
    SessionStore& store = m_appState->sessionStore();
    m_appState->metricsSampler().start(samplingInterval(m_appState->samplingSpeed()));
    m_appUpdater->refreshState();
    SessionQuitGuard::shared().setStore(&store);
    FolderServiceProvider::shared().setStore(&store);
    // A background update attempt at once, then one every hour while the window is shown.
    m_appUpdater->checkForUpdatesInBackgroundIfDue(QDateTime::currentDateTimeUtc(), UserDefaults::standard());
    m_updateTimer.start();
}

void QuilloraApp::mainWindowHidden()
{
    m_updateTimer.stop();
    m_appState->metricsSampler().stop();
}

void QuilloraApp::handleMessage(const SingleInstance::Message& message)
{
    const LaunchArguments launch = LaunchArguments::parse(message.arguments, message.workingDirectory);
    if (launch.uiStatePath) {
        if (m_mainWindow)
            UiStateSnapshot::write(*m_mainWindow, *launch.uiStatePath);
        return;
    }
    if (!launch.openFolders.isEmpty()) {
        // Opens them and brings the window forward, or beeps when none could be opened.
        if (FolderServiceProvider::shared().openFolders(launch.openFolders))
            QApplication::beep();
        return;
    }
    MainWindowPresenter::shared().present();
}

bool QuilloraApp::requestQuit()
{
    if (!m_terminating && !m_delegate->applicationShouldTerminate(m_mainWindow))
        return false;
    quitNow();
    return true;
}

void QuilloraApp::quitNow()
{
    m_terminating = true;
    if (m_mainWindow)
        m_mainWindow->close();
    QCoreApplication::quit();
}

void QuilloraApp::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsPaneView(
            {.appState = m_appState.get(),
             .appUpdater = m_appUpdater.get(),
             .shortcutStore = m_shortcutStore.get(),
             .autocompleteEngine = &AutocompleteEngine::shared(),
             .manPageService = m_manPageService});
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        if (auto* assistance = qobject_cast<AssistanceSettingsTab*>(m_settingsWindow->tab(SettingsTab::assistance)))
            assistance->setDictationRows(new DictationSettingsSection(m_dictation, nullptr, m_shortcutStore.get()));
    }
    m_settingsWindow->refresh();
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void QuilloraApp::applyAppearanceMode()
{
    switch (m_appState->appearanceMode()) {
    case AppearanceMode::system: QApplication::setPalette(m_systemPalette); break;
    case AppearanceMode::light: QApplication::setPalette(QApplication::style()->standardPalette()); break;
    case AppearanceMode::dark: QApplication::setPalette(ChromePalette::darkApplicationPalette()); break;
    }
}

void QuilloraApp::finalSave()
{
    SessionStore& store = m_appState->sessionStore();
    store.persistSessions();
    store.waitForPendingWrites();
}

MainWindow* QuilloraApp::mainWindow() const
{
    return m_mainWindow;
}
