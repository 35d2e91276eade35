#pragma once

#include "Services/FakeRemoteSessionCoordinator.h"
#include "Services/FakeTerminalController.h"

#include "Models/TerminalSession.h"
#include "Platform/ManualClock.h"
#include "Platform/MemoryDefaultsStore.h"
#include "Platform/UserDefaults.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SessionStore.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

// The options of a session store for tests: the support folder, fake shell controllers and
// coordinators, the given clock, defaults and SSH preferences, and a topic analyzer that names
// nothing. Tests add what they need (a job resolver, the codebase tree's fakes) before building
// the store.
inline SessionStore::Options storeTestOptions(const QString& supportDirectory, ManualClock& clock, UserDefaults& defaults,
                                              SSHPreferences& ssh)
{
    SessionStore::Options options;
    options.appSupportDirectory = supportDirectory;
    options.controllerFactory = [](const SessionStore::ControllerSetup& setup) {
        return std::make_unique<FakeTerminalController>(setup);
    };
    options.coordinatorFactory = [](TerminalSessionControlling* controller, RemoteSessionState* state,
                                    const RemoteSessionCoordinator::Environment& environment) {
        return std::make_unique<FakeRemoteSessionCoordinator>(controller, state, environment);
    };
    options.clock = &clock;
    options.defaults = &defaults;
    options.sshPreferences = &ssh;
    options.topicAnalyzer = [&clock](const QStringList& commands, const QString&) {
        return SessionTopic{QString(), {}, static_cast<int>(commands.size()), clock.now()};
    };
    return options;
}

// A session store over a temporary support folder (storeTestOptions()), for tests of the views
// and menus around the store. A test marks a session's terminal as running a job with markJob().
class StoreFixture {
public:
    StoreFixture()
        : m_support(m_root.filePath(QStringLiteral("Quillora")))
    {
        SessionStore::Options options = storeTestOptions(m_support, clock, defaults, ssh);
        options.foregroundJobResolver = [this](int fd, pid_t) -> std::optional<SessionForegroundJob> {
            if (!m_jobs.contains(fd))
                return std::nullopt;
            return SessionForegroundJob{static_cast<pid_t>(fd + 1), m_jobs.value(fd)};
        };
        store = std::make_unique<SessionStore>(std::move(options));
    }

    TerminalSession* session(int index) const { return store->sessions().at(index); }

    FakeTerminalController& controllerOf(const TerminalSession* session) const
    {
        return *static_cast<FakeTerminalController*>(store->controller(session->id()));
    }

    void markJob(const TerminalSession* session, const QString& name)
    {
        m_jobs.insert(controllerOf(session).terminalFileDescriptor(), name);
    }

    QTemporaryDir m_root;
    QString m_support;
    ManualClock clock;
    UserDefaults defaults{std::make_unique<MemoryDefaultsStore>()};
    SSHPreferences ssh{defaults};
    std::unique_ptr<SessionStore> store;

private:
    QHash<int, QString> m_jobs;
};
