#pragma once

#include "Services/FakeRemoteSessionCoordinator.h"
#include "Services/FakeTerminalController.h"

#include "Models/TerminalSession.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionStore.h"
#include "Services/TerminalProcessController.h"
#include "Views/Terminal/ObservableTerminalView.h"

#include <QTemporaryDir>

#include <memory>

// A session store for view tests, on a manual clock. Its sessions either have real terminal
// views on fake pseudo-terminals (what the user would see, with the bytes typed into the shell
// readable from the fake), or fake controllers without a view; remote coordinators are fakes.
class PaneTestStore {
public:
    enum class Controllers { terminalViews, fakes };

    explicit PaneTestStore(Controllers controllers = Controllers::terminalViews)
    {
        SessionStore::Options options;
        options.appSupportDirectory = m_root.filePath(QStringLiteral("Quillora"));
        if (controllers == Controllers::terminalViews) {
            options.controllerFactory = [this](const SessionStore::ControllerSetup& setup) -> std::unique_ptr<TerminalSessionControlling> {
                return std::make_unique<TerminalProcessController>(setup.directory, std::nullopt, setup.fontChoice, setup.fontSize,
                                                                   setup.rendererMode, std::make_unique<FakePseudoTerminal>(), clock);
            };
        } else {
            options.controllerFactory = [](const SessionStore::ControllerSetup& setup) -> std::unique_ptr<TerminalSessionControlling> {
                return std::make_unique<FakeTerminalController>(setup);
            };
        }
        options.coordinatorFactory = [](TerminalSessionControlling* controller, RemoteSessionState* state,
                                        const RemoteSessionCoordinator::Environment& environment) {
            return std::make_unique<FakeRemoteSessionCoordinator>(controller, state, environment);
        };
        options.bootstrapConfigurationProvider = [](const QString&) { return std::nullopt; };
        options.clock = &clock;
        options.defaults = &m_defaults;
        options.sshPreferences = &m_ssh;
        options.foregroundJobResolver = [](int, pid_t) { return std::nullopt; };
        options.topicAnalyzer = [this](const QStringList& commands, const QString&) {
            return SessionTopic{QString(), {}, static_cast<int>(commands.size()), clock.now()};
        };
        options.isLowPowerModeEnabled = [] { return false; };
        store = std::make_unique<SessionStore>(options);
    }

    ~PaneTestStore()
    {
        if (store)
            store->waitForPendingWrites();
    }

    TerminalSession* first() const { return store->sessions().first(); }

    // The fake pseudo-terminal behind a session's terminal view.
    FakePseudoTerminal& pty(const TerminalSession* session) const
    {
        return static_cast<FakePseudoTerminal&>(store->terminalView(session->id())->pseudoTerminal());
    }

    FakeTerminalController& fakeController(const TerminalSession* session) const
    {
        return *static_cast<FakeTerminalController*>(store->controller(session->id()));
    }

    FakeRemoteSessionCoordinator& coordinator(const TerminalSession* session) const
    {
        return *static_cast<FakeRemoteSessionCoordinator*>(store->remoteCoordinator(session->id()));
    }

    ManualClock clock;

private:
    QTemporaryDir m_root;
    UserDefaults m_defaults{std::make_unique<MemoryDefaultsStore>()};
    SSHPreferences m_ssh{m_defaults};

public:
    std::unique_ptr<SessionStore> store;
};
