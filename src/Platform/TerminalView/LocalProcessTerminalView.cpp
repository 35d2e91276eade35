#include "Platform/TerminalView/LocalProcessTerminalView.h"

#include "Platform/Clock.h"

#include <QPointer>

#include <algorithm>
#include <utility>

LocalProcessTerminalView::LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, QWidget* parent)
    : LocalProcessTerminalView(std::move(pseudoTerminal), Clock::system(), parent)
{
}

LocalProcessTerminalView::LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QWidget* parent)
    : TerminalView(clock, parent)
    , m_pseudoTerminal(std::move(pseudoTerminal))
    , m_clock(clock)
{
    connectPseudoTerminal();
}

LocalProcessTerminalView::~LocalProcessTerminalView()
{
    // The pseudo-terminal's signals must not reach a half-destroyed view.
    m_pseudoTerminal->disconnect(this);
}

void LocalProcessTerminalView::connectPseudoTerminal()
{
    connect(m_pseudoTerminal.get(), &PseudoTerminal::dataReceived, this, [this](const QByteArray& bytes) { outputArrived(bytes); });
    connect(m_pseudoTerminal.get(), &PseudoTerminal::exited, this, [this](int waitStatus) { processExited(waitStatus); });
}

void LocalProcessTerminalView::outputArrived(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_pendingOffset == m_pendingOutput.size()) {
        m_pendingOutput = bytes;
        m_pendingOffset = 0;
    } else {
        m_pendingOutput.append(bytes);
    }
    // A batch that comes while earlier output is being handed over (from dataReceived() itself,
    // or as the process ends) waits its turn behind it.
    if (!m_delivering && !m_deliveryScheduled)
        deliverOutput();
}

void LocalProcessTerminalView::processExited(int waitStatus)
{
    if (pendingOutputBytes() > 0 || m_delivering) {
        m_pendingExit = waitStatus;
        return;
    }
    processTerminated(waitStatus);
}

void LocalProcessTerminalView::deliverOutput()
{
    m_deliveryScheduled = false;
    const QPointer<LocalProcessTerminalView> alive(this);
    const qint64 turnStarted = m_clock.monotonicMilliseconds();
    m_delivering = true;
    while (pendingOutputBytes() > 0) {
        const qsizetype size = std::min(m_sliceBytes, pendingOutputBytes());
        // The slice shares the pending bytes; they are not touched until it is handed over.
        const QByteArray slice = m_pendingOffset == 0 && size == m_pendingOutput.size()
            ? m_pendingOutput
            : QByteArray(m_pendingOutput.constData() + m_pendingOffset, size);
        m_pendingOffset += size;
        const qint64 sliceStarted = m_clock.monotonicMilliseconds();
        dataReceived(slice);
        if (!alive)
            return;
        const qint64 now = m_clock.monotonicMilliseconds();
        const qint64 took = now - sliceStarted;
        if (took * 4 < outputTurnBudget.count())
            m_sliceBytes = std::min(m_sliceBytes * 2, largestOutputSlice);
        else if (took * 2 > outputTurnBudget.count())
            m_sliceBytes = std::max(m_sliceBytes / 4, smallestOutputSlice);
        if (now - turnStarted >= outputTurnBudget.count())
            break;
    }
    m_delivering = false;
    if (pendingOutputBytes() > 0) {
        // The rest comes after the events queued meanwhile; until then the pseudo-terminal keeps
        // what the program writes.
        if (!m_outputPaused)
            m_pseudoTerminal->setOutputPaused(true);
        m_outputPaused = true;
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(this, [this] { deliverOutput(); }, Qt::QueuedConnection);
        return;
    }
    m_pendingOutput = QByteArray();
    m_pendingOffset = 0;
    if (m_outputPaused)
        m_pseudoTerminal->setOutputPaused(false);
    m_outputPaused = false;
    if (m_pendingExit) {
        const int waitStatus = *m_pendingExit;
        m_pendingExit.reset();
        processTerminated(waitStatus);
    }
}

bool LocalProcessTerminalView::startProcess(const QString& executable, const QStringList& arguments, const QStringList& environment,
                                            const QString& workingDirectory, const QString& argv0, QString* error)
{
    PseudoTerminal::LaunchOptions options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.workingDirectory = workingDirectory;
    options.argv0 = argv0;
    return startProcess(std::move(options), error);
}

bool LocalProcessTerminalView::startProcess(PseudoTerminal::LaunchOptions options, QString* error)
{
    options.columns = columns();
    options.rows = rows();
    options.pixelWidth = columns() * emulator().cellPixelWidth();
    options.pixelHeight = rows() * emulator().cellPixelHeight();
    return m_pseudoTerminal->start(options, error);
}

void LocalProcessTerminalView::terminate()
{
    m_pseudoTerminal->terminate();
}

void LocalProcessTerminalView::writeToProcess(const QByteArray& bytes)
{
    if (!bytes.isEmpty() && m_pseudoTerminal->isRunning())
        m_pseudoTerminal->write(bytes);
}

void LocalProcessTerminalView::sizeChanged(int columns, int rows)
{
    updatePseudoTerminalSize();
    TerminalView::sizeChanged(columns, rows);
}

void LocalProcessTerminalView::cellSizeChanged()
{
    updatePseudoTerminalSize();
    TerminalView::cellSizeChanged();
}

// The pixels are those of the cells the emulator counts images in, so a program that divides the
// text area by the grid finds the cell size CSI 16 t reports.
void LocalProcessTerminalView::updatePseudoTerminalSize()
{
    m_pseudoTerminal->resize(columns(), rows(), columns() * emulator().cellPixelWidth(), rows() * emulator().cellPixelHeight());
}
