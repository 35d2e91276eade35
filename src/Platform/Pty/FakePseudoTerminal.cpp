#include "Platform/Pty/FakePseudoTerminal.h"

bool FakePseudoTerminal::start(const LaunchOptions& options, QString* error)
{
    ++m_startCount;
    m_lastLaunch = options;
    if (m_startFailure) {
        if (error)
            *error = *m_startFailure;
        m_startFailure.reset();
        return false;
    }
    if (m_running) {
        if (error)
            *error = QStringLiteral("A process is already running in this terminal");
        return false;
    }
    m_started = true;
    m_running = true;
    m_exitStatus.reset();
    m_size = QSize(options.columns, options.rows);
    m_pixelSize = QSize(options.pixelWidth, options.pixelHeight);
    return true;
}

void FakePseudoTerminal::write(const QByteArray& bytes)
{
    if (m_running && !bytes.isEmpty())
        m_writes.append(bytes);
}

QByteArray FakePseudoTerminal::written() const
{
    QByteArray all;
    for (const QByteArray& bytes : m_writes)
        all += bytes;
    return all;
}

void FakePseudoTerminal::resize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    if (!m_running)
        return;
    m_resizes.append(QSize(columns, rows));
    m_size = QSize(columns, rows);
    m_pixelSize = QSize(pixelWidth, pixelHeight);
}

void FakePseudoTerminal::terminate()
{
    ++m_terminateCount;
}

bool FakePseudoTerminal::signalProcessGroup(int signal)
{
    if (!m_running)
        return false;
    m_groupSignals.append(signal);
    return true;
}

void FakePseudoTerminal::playOutput(const QByteArray& bytes)
{
    Q_EMIT dataReceived(bytes);
}

void FakePseudoTerminal::playExit(int waitStatus)
{
    m_running = false;
    m_exitStatus = waitStatus;
    Q_EMIT exited(waitStatus);
}

void FakePseudoTerminal::failNextStart(const QString& error)
{
    m_startFailure = error;
}
