#include "Services/Remote/RemoteSessionCoordinator.h"

#include "Models/RemoteSessionState.h"

RemoteSessionCoordinator::Environment RemoteSessionCoordinator::Environment::live(SSHPreferences&)
{
    return {};
}

RemoteSessionCoordinator::RemoteSessionCoordinator(TerminalSessionControlling* controller, RemoteSessionState* state,
                                                   const Environment& environment, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_state(state)
    , m_environment(environment)
{
}

RemoteSessionCoordinator::~RemoteSessionCoordinator() = default;

void RemoteSessionCoordinator::noteLocalCommandStarted(const QString&) { }

void RemoteSessionCoordinator::noteLocalPrompt(std::optional<std::int32_t>) { }

void RemoteSessionCoordinator::noteOutput()
{
    if (m_state)
        m_state->setUnresponsive(false);
}

void RemoteSessionCoordinator::noteUserInput() { }

void RemoteSessionCoordinator::tick(const QDateTime&) { }

bool RemoteSessionCoordinator::hasClient() const
{
    return false;
}

std::optional<RemoteLaunchDescription> RemoteSessionCoordinator::launchDescription() const
{
    return std::nullopt;
}

std::optional<QDateTime> RemoteSessionCoordinator::lastUserInputAt() const
{
    return std::nullopt;
}

RemoteShellChannel* RemoteSessionCoordinator::channel() const
{
    return nullptr;
}

bool RemoteSessionCoordinator::acceptsUploads() const
{
    return false;
}

QStringList RemoteSessionCoordinator::requestUpload(const QStringList&, const QString&)
{
    return {};
}

void RemoteSessionCoordinator::cancelTransfer(const QString&) { }

void RemoteSessionCoordinator::keepWaiting()
{
    if (m_state)
        m_state->setUnresponsive(false);
}

void RemoteSessionCoordinator::disconnect() { }

void RemoteSessionCoordinator::shutdown()
{
    if (m_state)
        m_state->reset();
}
