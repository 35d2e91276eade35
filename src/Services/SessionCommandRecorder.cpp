#include "Services/SessionCommandRecorder.h"

SessionCommandRecorder::SessionCommandRecorder(QObject* parent)
    : QObject(parent)
{
}

SessionCommandRecorder::~SessionCommandRecorder() = default;

void SessionCommandRecorder::append(const QString& command)
{
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        return;
    {
        QMutexLocker locker(&m_lock);
        if (!m_commands.isEmpty() && m_commands.constLast() == trimmed)
            return;
        m_commands.append(trimmed);
        if (m_commands.size() > capacity)
            m_commands.remove(0, m_commands.size() - capacity);
    }
    Q_EMIT changed();
}

QStringList SessionCommandRecorder::commands() const
{
    QMutexLocker locker(&m_lock);
    return m_commands;
}
