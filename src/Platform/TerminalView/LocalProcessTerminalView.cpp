#include "Platform/TerminalView/LocalProcessTerminalView.h"

#include <utility>

LocalProcessTerminalView::LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, QWidget* parent)
    : TerminalView(parent)
    , m_pseudoTerminal(std::move(pseudoTerminal))
{
    connectPseudoTerminal();
}

LocalProcessTerminalView::LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QWidget* parent)
    : TerminalView(clock, parent)
    , m_pseudoTerminal(std::move(pseudoTerminal))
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
    connect(m_pseudoTerminal.get(), &PseudoTerminal::dataReceived, this, [this](const QByteArray& bytes) { dataReceived(bytes); });
    connect(m_pseudoTerminal.get(), &PseudoTerminal::exited, this, [this](int waitStatus) { processTerminated(waitStatus); });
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
