#include "Services/SessionQuitGuard.h"

#include <QStringList>

namespace {

constexpr qsizetype kListedSessions = 5;

} // namespace

SessionQuitGuard::SessionQuitGuard(QObject* parent)
    : QObject(parent)
{
}

SessionQuitGuard::~SessionQuitGuard() = default;

SessionQuitGuard& SessionQuitGuard::shared()
{
    static SessionQuitGuard* guard = new SessionQuitGuard();
    return *guard;
}

void SessionQuitGuard::setStore(QObject* store)
{
    m_store = qobject_cast<RunningSessionJobsSource*>(store) ? store : nullptr;
}

RunningSessionJobsSource* SessionQuitGuard::store() const
{
    return m_store ? qobject_cast<RunningSessionJobsSource*>(m_store.data()) : nullptr;
}

std::optional<SessionQuitGuard::Confirmation> SessionQuitGuard::confirmationForQuit() const
{
    RunningSessionJobsSource* source = store();
    if (!source)
        return std::nullopt;
    return confirmation(source->runningSessionJobs());
}

std::optional<SessionQuitGuard::Confirmation> SessionQuitGuard::confirmation(const QList<RunningSessionJob>& running)
{
    if (running.isEmpty())
        return std::nullopt;
    QStringList lines;
    lines.append(running.size() == 1 ? QStringLiteral("1 session is still running:")
                                     : QStringLiteral("%1 sessions are still running:").arg(running.size()));
    for (qsizetype i = 0; i < running.size() && i < kListedSessions; ++i)
        lines.append(QStringLiteral("\u2022  %1 \u2014 %2").arg(running.at(i).name, running.at(i).job.name));
    if (running.size() > kListedSessions)
        lines.append(QStringLiteral("\u2026and %1 more").arg(running.size() - kListedSessions));
    lines.last().append(QStringLiteral("\n\nQuitting ends them."));
    return Confirmation{QStringLiteral("Quit Quillora?"), lines.join(QLatin1Char('\n'))};
}
