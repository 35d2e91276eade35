#include "MenuCommands.h"

#include "Models/CustomShortcut.h"
#include "Models/ShortcutAction.h"
#include "Models/TerminalSession.h"
#include "Platform/KeyChords.h"
#include "Platform/TerminalView/TerminalView.h"
#include "Platform/UserDefaults.h"
#include "Services/AppUpdater.h"
#include "Services/CustomShortcutStore.h"
#include "Services/DictationService.h"
#include "Services/ManPageService.h"
#include "Services/SessionStore.h"
#include "Views/Chrome/ChromeLabel.h"
#include "Views/Chrome/ChromeText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

using KeyChords::Command;

QString menuText(const QString& text)
{
    return ChromeLabel::displayedText(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The focused text of the window: a terminal or a text field.
template <typename TerminalAction, typename FieldAction>
void onFocusedText(TerminalAction terminalAction, FieldAction fieldAction)
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* terminal = qobject_cast<TerminalView*>(focus))
        terminalAction(*terminal);
    else if (auto* field = qobject_cast<QLineEdit*>(focus))
        fieldAction(*field);
}

} // namespace

MenuCommands::MenuCommands(Environment environment, QMenuBar* menuBar, QWidget* window)
    : QObject(menuBar)
    , m_environment(std::move(environment))
    , m_menuBar(menuBar)
    , m_window(window)
{
    if (!m_environment.defaults)
        m_environment.defaults = &UserDefaults::standard();
    SessionStore* store = m_environment.store;
    const auto call = [](const std::function<void()>& function) {
        return [function] {
            if (function)
                function();
        };
    };
    const auto withSelection = [this](std::function<void(SessionStore&, const QUuid&)> run) {
        return [this, run] {
            SessionStore* store = m_environment.store;
            if (!store)
                return;
            if (const std::optional<QUuid> selected = store->selectedSessionID())
                run(*store, *selected);
        };
    };

    // File.
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("menu-new-session"), QStringLiteral("New Session"), [this] {
        if (m_environment.store)
            m_environment.store->createSession();
    })->setShortcuts(KeyChords::shortcuts(Command::NewSession));
    auto* hiddenNewSession = new QAction(this);
    hiddenNewSession->setObjectName(QStringLiteral("menu-new-session-hidden"));
    hiddenNewSession->setShortcuts(KeyChords::shortcuts(Command::NewSessionAlternate));
    connect(hiddenNewSession, &QAction::triggered, this, [this] {
        if (m_environment.store)
            m_environment.store->createSession();
    });
    if (window)
        window->addAction(hiddenNewSession);
    add(file, QStringLiteral("menu-connect-to-host"), QStringLiteral("Connect to Host\u2026"), [this] {
        if (m_environment.store)
            m_environment.store->setShowingConnectSheet(true);
    })->setShortcuts(KeyChords::shortcuts(Command::ConnectToHost));
    file->addSeparator();
    add(file, QStringLiteral("menu-close-session"), QStringLiteral("Close Session"),
        withSelection([](SessionStore& store, const QUuid& id) { store.requestCloseSession(id); }))
        ->setShortcuts(KeyChords::shortcuts(Command::CloseSession));
    add(file, QStringLiteral("menu-close-window"), QStringLiteral("Close Window"), call(m_environment.closeWindow))
        ->setShortcuts(KeyChords::shortcuts(Command::CloseWindow));
    file->addSeparator();
    QAction* settings = add(file, QStringLiteral("menu-settings"), QStringLiteral("Settings\u2026"), call(m_environment.openSettings));
    settings->setShortcuts(KeyChords::shortcuts(Command::Settings));
    settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    QAction* quit = add(file, QStringLiteral("menu-quit"), QStringLiteral("Quit Quillora"), call(m_environment.quit));
    quit->setShortcuts(KeyChords::shortcuts(Command::Quit));
    quit->setMenuRole(QAction::QuitRole);

    // Edit.
    QMenu* edit = menuBar->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("menu-copy"), QStringLiteral("Copy"), [] {
        onFocusedText([](TerminalView& terminal) { terminal.copy(); }, [](QLineEdit& field) { field.copy(); });
    })->setShortcuts(KeyChords::shortcuts(Command::Copy));
    add(edit, QStringLiteral("menu-paste"), QStringLiteral("Paste"), [] {
        onFocusedText([](TerminalView& terminal) { terminal.paste(); }, [](QLineEdit& field) { field.paste(); });
    })->setShortcuts(KeyChords::shortcuts(Command::Paste));
    add(edit, QStringLiteral("menu-paste-selection"), QStringLiteral("Paste Selection"), [] {
        onFocusedText([](TerminalView& terminal) { terminal.pasteSelection(); },
                      [](QLineEdit& field) {
                          const QClipboard* clipboard = QGuiApplication::clipboard();
                          if (clipboard->supportsSelection())
                              field.insert(clipboard->text(QClipboard::Selection));
                      });
    })->setShortcuts(KeyChords::shortcuts(Command::PasteSelection));
    add(edit, QStringLiteral("menu-select-all"), QStringLiteral("Select All"), [] {
        onFocusedText([](TerminalView& terminal) { terminal.selectAll(); }, [](QLineEdit& field) { field.selectAll(); });
    })->setShortcuts(KeyChords::shortcuts(Command::SelectAll));
    edit->addSeparator();
    add(edit, QStringLiteral("menu-find"), QStringLiteral("Find\u2026"), call(m_environment.findInTerminal))
        ->setShortcuts(KeyChords::shortcuts(Command::Find));

    // Terminal.
    QMenu* terminal = menuBar->addMenu(QStringLiteral("&Terminal"));
    add(terminal, QStringLiteral("menu-increase-text-size"), QStringLiteral("Increase Text Size"),
        call(m_environment.increaseTerminalFontSize))
        ->setShortcuts(KeyChords::shortcuts(Command::IncreaseTextSize));
    add(terminal, QStringLiteral("menu-decrease-text-size"), QStringLiteral("Decrease Text Size"),
        call(m_environment.decreaseTerminalFontSize))
        ->setShortcuts(KeyChords::shortcuts(Command::DecreaseTextSize));
    add(terminal, QStringLiteral("menu-reset-text-size"), QStringLiteral("Reset Text Size"),
        call(m_environment.resetTerminalFontSize))
        ->setShortcuts(KeyChords::shortcuts(Command::ResetTextSize));
    terminal->addSeparator();
    add(terminal, QStringLiteral("menu-increase-sidebar-text-size"), QStringLiteral("Increase Sidebar Text Size"),
        call(m_environment.increaseSidebarFontSize))
        ->setShortcuts(KeyChords::shortcuts(Command::IncreaseSidebarTextSize));
    add(terminal, QStringLiteral("menu-decrease-sidebar-text-size"), QStringLiteral("Decrease Sidebar Text Size"),
        call(m_environment.decreaseSidebarFontSize))
        ->setShortcuts(KeyChords::shortcuts(Command::DecreaseSidebarTextSize));
    terminal->addSeparator();
    add(terminal, QStringLiteral("menu-toggle-man-page"), QStringLiteral("Show Man Page"), [this] {
        ManPageService* manPages = m_environment.manPageService;
        if (!manPages)
            return;
        if (manPages->isShowingManPage()) {
            manPages->hide();
            return;
        }
        if (TerminalSession* session = selectedSession())
            manPages->showFor(session->currentCommand());
    })->setShortcuts(KeyChords::shortcuts(Command::ToggleManPage));
    terminal->addSeparator();
    add(terminal, QStringLiteral("menu-dictation"), QStringLiteral("Start Dictation"), [this] {
        DictationService* dictation = m_environment.dictation;
        if (!dictation)
            return;
        if (dictation->isRecording())
            dictation->stop();
        else
            dictation->start();
    });

    // Session.
    QMenu* session = menuBar->addMenu(QStringLiteral("&Session"));
    add(session, QStringLiteral("menu-restart-shell"), QStringLiteral("Restart Shell"),
        withSelection([](SessionStore& store, const QUuid& id) { store.restartSession(id); }));
    add(session, QStringLiteral("menu-reconnect"), QStringLiteral("Reconnect"),
        withSelection([](SessionStore& store, const QUuid& id) { store.reconnect(id); }))
        ->setShortcuts(KeyChords::shortcuts(Command::Reconnect));
    add(session, QStringLiteral("menu-disconnect"), QStringLiteral("Disconnect"),
        withSelection([](SessionStore& store, const QUuid& id) { store.disconnectRemote(id); }));
    session->addSeparator();
    add(session, QStringLiteral("menu-select-next-session"), QStringLiteral("Select Next Session"), [this] {
        if (m_environment.store)
            m_environment.store->cycleSelection(1);
    })->setShortcuts(KeyChords::shortcuts(Command::SelectNextSession));
    add(session, QStringLiteral("menu-select-previous-session"), QStringLiteral("Select Previous Session"), [this] {
        if (m_environment.store)
            m_environment.store->cycleSelection(-1);
    })->setShortcuts(KeyChords::shortcuts(Command::SelectPreviousSession));
    session->addSeparator();
    for (int number = 1; number <= 9; ++number) {
        add(session, QStringLiteral("menu-session-%1").arg(number), QStringLiteral("Session %1").arg(number), [this, number] {
            if (m_environment.store)
                m_environment.store->selectSessionAt(number - 1);
        })->setShortcuts(KeyChords::shortcuts(KeyChords::selectSession(number)));
    }

    // Custom Shortcuts, shown only while there are any.
    m_customShortcutsMenu = menuBar->addMenu(QStringLiteral("&Custom Shortcuts"));
    m_customShortcutsMenu->setObjectName(QStringLiteral("menu-custom-shortcuts"));

    // Window.
    QMenu* windowMenu = menuBar->addMenu(QStringLiteral("&Window"));
    add(windowMenu, QStringLiteral("menu-minimize"), QStringLiteral("Minimize"), call(m_environment.minimizeWindow))
        ->setShortcuts(KeyChords::shortcuts(Command::Minimize));
    add(windowMenu, QStringLiteral("menu-toggle-sidebar"), QStringLiteral("Hide Sidebar"), call(m_environment.toggleSidebar))
        ->setShortcuts(KeyChords::shortcuts(Command::ToggleSidebar));
    add(windowMenu, QStringLiteral("menu-toggle-full-screen"), QStringLiteral("Enter Full Screen"),
        call(m_environment.toggleFullScreen))
        ->setShortcuts(KeyChords::shortcuts(Command::ToggleFullScreen));
    windowMenu->addSeparator();
    add(windowMenu, QStringLiteral("menu-show-main-window"), QStringLiteral("Quillora"), call(m_environment.showMainWindow))
        ->setShortcuts(KeyChords::shortcuts(Command::ShowMainWindow));

    // Help.
    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("menu-check-for-updates"), QStringLiteral("Check for Updates\u2026"), [this] {
        m_environment.defaults->setString(QStringLiteral("settings.selectedTab"), QStringLiteral("updates"));
        if (m_environment.openSettings)
            m_environment.openSettings();
        if (m_environment.appUpdater)
            m_environment.appUpdater->checkForUpdates();
    });
    add(help, QStringLiteral("menu-about"), QStringLiteral("About Quillora"), call(m_environment.showAbout))
        ->setMenuRole(QAction::AboutRole);

    // What the titles, states and chords follow.
    if (store) {
        connect(store, &SessionStore::selectedSessionIDChanged, this, &MenuCommands::refresh);
        connect(store, &SessionStore::sessionsChanged, this, &MenuCommands::trackSessions);
    }
    if (m_environment.manPageService)
        connect(m_environment.manPageService, &ManPageService::isShowingManPageChanged, this, &MenuCommands::refresh);
    if (DictationService* dictation = m_environment.dictation) {
        connect(dictation, &DictationService::isRecordingChanged, this, &MenuCommands::refresh);
        connect(dictation, &DictationService::enabledChanged, this, &MenuCommands::refresh);
        connect(dictation, &DictationService::hotkeyChanged, this, &MenuCommands::refresh);
    }
    if (m_environment.appUpdater)
        connect(m_environment.appUpdater, &AppUpdater::isCheckingForUpdatesChanged, this, &MenuCommands::refresh);
    if (m_environment.shortcutStore)
        connect(m_environment.shortcutStore, &CustomShortcutStore::shortcutsChanged, this, &MenuCommands::rebuildCustomShortcuts);
    trackSessions();
    rebuildCustomShortcuts();
}

MenuCommands::~MenuCommands()
{
    KeyChords::setAdditionalApplicationChords({});
}

QAction* MenuCommands::add(QMenu* menu, const QString& name, const QString& title, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [run] { run(); });
    return action;
}

QAction* MenuCommands::action(const QString& name) const
{
    return m_menuBar ? m_menuBar->findChild<QAction*>(name) : findChild<QAction*>(name);
}

TerminalSession* MenuCommands::selectedSession() const
{
    return m_environment.store ? m_environment.store->selectedSession() : nullptr;
}

void MenuCommands::trackSessions()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    if (m_environment.store) {
        for (TerminalSession* session : m_environment.store->sessions())
            m_sessionConnections.append(connect(session, &TerminalSession::exitStatusChanged, this, &MenuCommands::refresh));
    }
    refresh();
}

void MenuCommands::refresh()
{
    const TerminalSession* session = selectedSession();
    if (QAction* restart = action(QStringLiteral("menu-restart-shell")))
        restart->setEnabled(session && session->exitStatus().has_value());

    if (QAction* manPage = action(QStringLiteral("menu-toggle-man-page"))) {
        const bool showing = m_environment.manPageService && m_environment.manPageService->isShowingManPage();
        manPage->setText(showing ? QStringLiteral("Hide Man Page") : QStringLiteral("Show Man Page"));
    }

    QList<QKeySequence> dynamicChords;
    if (QAction* dictationAction = action(QStringLiteral("menu-dictation"))) {
        const DictationService* dictation = m_environment.dictation;
        dictationAction->setText(dictation && dictation->isRecording() ? QStringLiteral("Stop Dictation")
                                                                        : QStringLiteral("Start Dictation"));
        dictationAction->setEnabled(dictation && dictation->enabled());
        const std::optional<ShortcutChord> hotkey = dictation ? dictation->hotkey() : std::nullopt;
        const QList<QKeySequence> keys = hotkey ? hotkey->keySequences(QLatin1Char('d')) : KeyChords::shortcuts(Command::Dictation);
        dictationAction->setShortcuts(keys);
        dynamicChords.append(keys);
    }

    // Only where the desktop keeps a primary selection (X11; Wayland with the protocol).
    if (QAction* pasteSelection = action(QStringLiteral("menu-paste-selection")))
        pasteSelection->setEnabled(QGuiApplication::clipboard()->supportsSelection());
    if (QAction* sidebar = action(QStringLiteral("menu-toggle-sidebar"))) {
        const bool visible = !m_environment.isSidebarVisible || m_environment.isSidebarVisible();
        sidebar->setText(visible ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
        sidebar->setEnabled(static_cast<bool>(m_environment.toggleSidebar));
    }
    if (QAction* fullScreen = action(QStringLiteral("menu-toggle-full-screen"))) {
        const bool on = m_environment.isFullScreen && m_environment.isFullScreen();
        fullScreen->setText(on ? QStringLiteral("Exit Full Screen") : QStringLiteral("Enter Full Screen"));
        fullScreen->setEnabled(static_cast<bool>(m_environment.toggleFullScreen));
    }

    if (QAction* updates = action(QStringLiteral("menu-check-for-updates")))
        updates->setEnabled(!(m_environment.appUpdater && m_environment.appUpdater->isCheckingForUpdates()));

    for (QAction* custom : m_customShortcutsMenu->actions())
        dynamicChords.append(custom->shortcuts());
    KeyChords::setAdditionalApplicationChords(dynamicChords);
}

void MenuCommands::rebuildCustomShortcuts()
{
    m_customShortcutsMenu->clear();
    const QList<CustomShortcut> shortcuts =
        m_environment.shortcutStore ? m_environment.shortcutStore->shortcuts() : QList<CustomShortcut>();
    for (const CustomShortcut& shortcut : shortcuts) {
        QAction* item = m_customShortcutsMenu->addAction(menuText(shortcut.name));
        item->setObjectName(QStringLiteral("menu-custom-shortcut-") + shortcut.id.toString(QUuid::WithoutBraces));
        if (shortcut.chord)
            item->setShortcuts(shortcut.chord->keySequences(QLatin1Char(' ')));
        const ShortcutAction shortcutAction = ShortcutAction::fromCustomShortcut(shortcut);
        connect(item, &QAction::triggered, this, [this, shortcutAction] {
            SessionStore* store = m_environment.store;
            if (!store)
                return;
            if (const std::optional<QUuid> selected = store->selectedSessionID())
                store->applyShortcut(shortcutAction, *selected);
        });
    }
    m_customShortcutsMenu->menuAction()->setVisible(!shortcuts.isEmpty());
    refresh();
}
