/*
 * Runs a login shell behind a terminal view and links that view to the rest of the application.
 * Construction connects the view's callbacks and styles it before the shell starts, so early
 * output finds its handlers in place. Later events from the view pass through the line discipline,
 * the colour sampler or the input ledger where these need them, then reach the owner's optional
 * callbacks. Calls in the other direction mostly forward to the view, while the font, renderer
 * mode and appearance are remembered here. An upload to a remote client holds back other terminal
 * writes until its writer reports the end.
 */
#include "Services/TerminalProcessController.h"

#include "App/RawValueEnum.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainThread.h"
#include "Platform/Pty/PtyProcess.h"
#include "Platform/TerminalView/TerminalGpuSurface.h"
#include "Services/Remote/RemoteClientDetector.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/SandboxAskpassPresenter.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SandboxTerminalSignals.h"
#include "Services/WorkingDirectoryReport.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromePaletteWatcher.h"
#include "Views/Terminal/ObservableTerminalView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <csignal>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcController, "Quillora.TerminalProcessController")

const QString shellExecutable = QStringLiteral("/bin/zsh");

} // namespace

TerminalProcessController::TerminalProcessController(
    const QString& currentDirectory, const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration,
    TerminalFontChoice fontChoice, qreal fontSize, TerminalRendererMode rendererMode, QObject* parent)
    : TerminalProcessController(currentDirectory, bootstrapConfiguration, fontChoice, fontSize, rendererMode,
                                std::make_unique<PtyProcess>(), Clock::system(), parent)
{
}

// The order of the members matters here: the line discipline takes the pseudo-terminal from the
// view, so m_view must stay declared before m_lineDiscipline.
TerminalProcessController::TerminalProcessController(
    const QString& currentDirectory, const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration,
    TerminalFontChoice fontChoice, qreal fontSize, TerminalRendererMode rendererMode,
    std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_view(new ObservableTerminalView(std::move(pseudoTerminal), clock))
    , m_fontChoice(fontChoice)
    , m_fontSize(std::clamp(fontSize, minimumFontSize, maximumFontSize))
    , m_rendererMode(rendererMode)
    , m_originalRendererMode(rendererMode)
    , m_bootstrapConfiguration(bootstrapConfiguration)
    , m_lineDiscipline(m_view->pseudoTerminal(), clock)
{
    // Without a bootstrap configuration the nonce stays empty, which the message parser treats as
    // "accept no local message". With one, startShell replaces this value before the shell runs.
    m_view->expectedOSCNonce = bootstrapConfiguration ? bootstrapConfiguration->nonce : QString();
    // The view callbacks and followTheme use the sampler without a null check, so it has to exist
    // before they are installed.
    m_ambientSampler = std::make_unique<AmbientTerminalColorSampler>(m_view.data(), clock);
    // The colour is stored first, so a listener that asks for ambientColor() during the callback
    // gets the new one.
    m_ambientSampler->onChange = [this](const AmbientTerminalColor& color) {
        m_ambientColor = color;
        if (onAmbientColorChange)
            onAmbientColorChange(color);
    };
    installViewCallbacks();
    // The colours follow the application palette (light, dark, the appearance setting).
    m_view->installEventFilter(this);
    // A new theme reaches every session's terminal, also those not on screen.
    ChromePaletteWatcher::whenChanged(this, [this] { followTheme(); });
    styleView();
    // Any mode other than cpu has no effect while the view has no window; onWindowAttachment
    // repeats the call later.
    configureTerminalRenderer();
    // The owner cannot have set onStateChange on this object yet, so it learns the first state
    // from isShellRunning().
    startShell(currentDirectory);
}

TerminalProcessController::~TerminalProcessController()
{
    m_killTimers.clear();
    // The view was created without a parent, so it is deleted here. If something else destroyed it
    // earlier, the QPointer is null and the delete does nothing.
    delete m_view.data();
}

// Handlers that update the controller's own helpers do so before they call the owner, so the
// owner's callback sees the state after the event. The owner's callbacks are optional and are
// tested at each event, which lets them be set or replaced at any time.
void TerminalProcessController::installViewCallbacks()
{
    // The view is owned by this controller, so its callbacks may use `this` directly.
    ObservableTerminalView& view = *m_view;
    view.onDataReceived = [this] {
        m_ambientSampler->requestOutputPass();
        probeRemoteClient();
        if (onOutput)
            onOutput();
    };
    view.onCommandUpdate = [this](const QString& line) {
        if (onCurrentCommandUpdate)
            onCurrentCommandUpdate(line);
    };
    view.onCommandExecuted = [this](const QString& command) {
        m_lineDiscipline.commandSubmitted(command);
        if (onCommandExecuted)
            onCommandExecuted(command);
    };
    view.onLocalPrompt = [this](std::optional<int> status) {
        m_lineDiscipline.localPromptReported();
        if (onLocalPrompt)
            onLocalPrompt(status);
    };
    view.onRemoteSignal = [this](const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor) {
        if (remoteSignalHandler)
            remoteSignalHandler(signal, anchor);
    };
    view.onUserInput = [this](const QByteArray& bytes) {
        // Recorded before onUserInput runs, so a listener that reads inputLedger() already finds
        // these bytes.
        m_inputLedger.record(bytes, m_clock.now());
        if (onUserInput)
            onUserInput();
    };
    view.onTUIActiveChange = [this](bool active) { fullScreenChanged(active); };
    view.onWindowAttachment = [this] { configureTerminalRenderer(); };
    view.onAskpassRequest = [this](const SandboxAskpassRequest& request) {
        SandboxAskpassPresenter::present(request, m_view ? m_view->attachedWindow() : nullptr);
    };
    view.onMetalRendererDiscarded = [this] {
        // The checks belong inside the posted call: by the time it runs, the view may be gone,
        // have lost its window or sit in a hidden one.
        MainThread::post(this, [this] {
            if (m_view && m_view->attachedWindow() && m_view->attachedWindow()->isVisible())
                configureTerminalRenderer();
        });
    };
    view.onCurrentDirectoryReported = [this](const QString& location) { directoryReported(location); };
    view.onProcessTerminated = [this](std::optional<int> status) { processTerminated(status); };
    view.onViewportScrolled = [this] { m_ambientSampler->requestOutputPass(); };
    view.onSizeChanged = [this](int, int) {
        m_ambientSampler->requestOutputPass();
        SandboxTerminalSignals::terminalResized(m_view->pseudoTerminal());
    };
}

void TerminalProcessController::applyColors()
{
    // Both colours come from the application palette, not from the view's own. The background goes
    // through backgroundColor() so that the chosen opacity survives a change of theme.
    m_view->setForegroundColor(QApplication::palette().color(QPalette::Text));
    m_view->setBackgroundColor(backgroundColor());
    m_view->setCaretColor(ChromePalette::current().systemBlue());
}

bool TerminalProcessController::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class decides the result, and the view still handles
    // the palette change itself.
    if (watched == m_view && event->type() == QEvent::PaletteChange)
        followTheme();
    return QObject::eventFilter(watched, event);
}

// Reached both from the view's palette event and from the palette watcher. One switch of theme may
// trigger both, which does no harm, since the second pass sets the same colours again.
void TerminalProcessController::followTheme()
{
    applyColors();
    m_view->update();
    m_ambientSampler->requestOutputPass();
}

QColor TerminalProcessController::backgroundColor() const
{
    QColor color = QApplication::palette().color(QPalette::Base);
    // Values from 0.999 up count as opaque and leave the palette colour as it is. An opacity of
    // 0.5 gives an alpha of 0.5, and a negative one is raised to 0.
    if (m_terminalAppearance.backgroundOpacity < 0.999)
        color.setAlphaF(std::clamp(m_terminalAppearance.backgroundOpacity, 0.0, 1.0));
    return color;
}

void TerminalProcessController::styleView()
{
    applyColors();
    m_view->setTerminalFont(makeFont(m_fontChoice, m_fontSize));
    m_view->setScrollbackLimit(scrollbackLines);
}

ObservableTerminalView* TerminalProcessController::terminalView() const
{
    return m_view;
}

// --- Shell ---

QStringList TerminalProcessController::shellEnvironment() const
{
    return ShellLaunchEnvironment::build(ShellLaunchEnvironment::current(m_bootstrapConfiguration));
}

void TerminalProcessController::startShell(const QString& directory)
{
    // Every shell gets a nonce of its own, so that what runs in one session cannot sign
    // messages for another, nor for a later shell of the same session.
    if (m_bootstrapConfiguration) {
        m_bootstrapConfiguration->nonce = TerminalBootstrapConfiguration::makeNonce();
        // The view must expect the same nonce that is handed to the shell below, or the shell's
        // own prompt and command messages would be refused.
        m_view->expectedOSCNonce = m_bootstrapConfiguration->nonce;
    }
    QStringList arguments{QStringLiteral("-il")};
    // "+m" turns off zsh's job control, so its jobs do not get process groups of their own.
    if (SandboxFolderAccess::isSandboxed())
        arguments << QStringLiteral("+m");
    PseudoTerminal::LaunchOptions options;
    options.executable = shellExecutable;
    options.arguments = arguments;
    options.environment = shellEnvironment();
    options.workingDirectory = directory;
    options.argv0 = QLatin1Char('-') + QFileInfo(shellExecutable).fileName();
    // The nonce goes on a descriptor that the generated .zshenv reads and closes: in the
    // environment any program of the user could read it from /proc for the shell's whole life.
    if (m_bootstrapConfiguration)
        options.secretForDescriptor = m_bootstrapConfiguration->nonce.toLatin1();
    QString error;
    // A failed start is logged but not returned to the caller. The steps below still run, and
    // onStateChange then reports the view's real state. The options are moved away here and must
    // not be read afterwards.
    if (!m_view->startProcess(std::move(options), &error))
        qCCritical(lcController, "Failed to start the shell: %s", qUtf8Printable(error));
    m_lineDiscipline.shellStarted();
    if (onStateChange)
        onStateChange(m_view->isProcessRunning());
}

bool TerminalProcessController::isShellRunning() const
{
    return m_view->isProcessRunning();
}

pid_t TerminalProcessController::shellProcessIdentifier() const
{
    return m_view->processId();
}

int TerminalProcessController::terminalFileDescriptor() const
{
    return m_view->masterFd();
}

void TerminalProcessController::terminateShell()
{
    m_view->terminate();
}

// The stopped state is reported before the exit. If onProcessExit starts a new shell at once, its
// "running" report comes last; in the reverse order a late "stopped" would hide the new shell.
void TerminalProcessController::processTerminated(std::optional<int> waitStatus)
{
    if (onStateChange)
        onStateChange(false);
    if (onProcessExit)
        onProcessExit(waitStatus);
}

void TerminalProcessController::directoryReported(const QString& location)
{
    // A report that yields no directory is dropped, so the owner keeps the last one it was given.
    if (const auto directory = WorkingDirectoryReport::directory(location); directory && onDirectoryChange)
        onDirectoryChange(*directory);
}

void TerminalProcessController::probeRemoteClient()
{
    // The detection is handed over as a function, not run here for each piece of output, so the
    // line discipline decides whether an arrival is worth a probe.
    m_lineDiscipline.outputArrived([this] {
        return RemoteClientDetector::detect(terminalFileDescriptor(), shellProcessIdentifier()).has_value();
    });
}

// --- Input ---

void TerminalProcessController::sendUserEquivalentInput(const QByteArray& bytes)
{
    m_view->sendUserEquivalentInput(bytes);
}

void TerminalProcessController::sendShortcut(const ShortcutKind& kind)
{
    // Shortcuts without a control byte send nothing; the others arrive as a single byte by the
    // same path as sendUserEquivalentInput.
    if (const auto byte = kind.controlByte())
        m_view->sendUserEquivalentInput(QByteArray(1, *byte));
}

void TerminalProcessController::feedTerminal(const QByteArray& bytes)
{
    m_view->feed(bytes);
}

// --- Display ---

void TerminalProcessController::setTerminalFontSize(qreal size)
{
    // Only remembers the size, limited to the allowed range (8 becomes 10, 40 becomes 30). The
    // view keeps its present font until applyTerminalFont is called.
    m_fontSize = std::clamp(size, minimumFontSize, maximumFontSize);
}

void TerminalProcessController::applyTerminalFont(TerminalFontChoice choice, qreal size)
{
    m_fontChoice = choice;
    m_fontSize = std::clamp(size, minimumFontSize, maximumFontSize);
    m_view->setTerminalFont(makeFont(m_fontChoice, m_fontSize));
}

void TerminalProcessController::setMaximumFrameRate(int framesPerSecond)
{
    m_view->setMaximumFrameRate(framesPerSecond);
}

void TerminalProcessController::setClipboardWriteAllowed(bool allowed)
{
    m_view->emulator().setClipboardWriteAllowed(allowed);
}

void TerminalProcessController::noteGpuRendererUnavailable(const QString& reason)
{
    // Falling back to the CPU renderer is the expected outcome where the GPU renderer cannot
    // run (also for the automatic choice), not a failure: said once per run, for developers.
    static bool noted = false;
    // The exchange returns the old value and sets the flag in one step, so only the first call
    // gets past it. The flag is static and thus shared by all controllers.
    if (std::exchange(noted, true))
        return;
    qCDebug(lcController, "The GPU renderer is not available, terminals draw with the CPU renderer: %s",
            qUtf8Printable(reason));
}

void TerminalProcessController::configureTerminalRenderer()
{
    // The cpu mode can be applied without a window, while the other modes wait until the view is
    // attached to one.
    if (m_rendererMode != TerminalRendererMode::cpu && !m_view->attachedWindow())
        return;
    // Only the metal mode asks for the GPU here. Any other mode draws with the CPU until a
    // full-screen program starts.
    const bool wantsGpu = m_rendererMode == TerminalRendererMode::metal;
    QString error;
    if (!m_view->setRendererMode(wantsGpu ? TerminalRenderer::Gpu : TerminalRenderer::Cpu, &error)) {
        noteGpuRendererUnavailable(error);
        // Remembering cpu keeps later calls from trying the GPU again and failing each time. The
        // user's choice is still in m_originalRendererMode, and fullScreenChanged brings it back
        // when a full-screen program ends.
        m_rendererMode = TerminalRendererMode::cpu;
        m_view->setRendererMode(TerminalRenderer::Cpu);
        return;
    }
    m_view->update();
}

void TerminalProcessController::fullScreenChanged(bool active)
{
    m_isTUIActive = active;
    m_lineDiscipline.fullScreenChanged(active);
    if (!active) {
        // Undoes whatever mode the full-screen program or an earlier fallback left behind, then
        // applies the original choice to the view.
        m_rendererMode = m_originalRendererMode;
        configureTerminalRenderer();
        return;
    }
    // Full-screen programs draw with the GPU only where there is one: a software rasteriser
    // would spend the CPU on every frame (the user's own choice of the GPU renderer still
    // applies, through the mode itself).
    QString error;
    // Leaving here changes neither the mode nor the view's renderer, so the program simply goes on
    // with the current one.
    if (m_rendererMode != TerminalRendererMode::metal && !TerminalGpuSurface::isAvailable(&error)) {
        noteGpuRendererUnavailable(error);
        return;
    }
    const TerminalRendererMode remembered = m_rendererMode;
    // The mode itself is changed, not just the view's renderer: if the view moves to another
    // window meanwhile, configureTerminalRenderer runs again and would otherwise switch an
    // automatic choice back to the CPU.
    m_rendererMode = TerminalRendererMode::metal;
    if (!m_view->setRendererMode(TerminalRenderer::Gpu, &error)) {
        noteGpuRendererUnavailable(error);
        // Puts back the mode from before the attempt, so a failed switch does not leave metal
        // behind as a mode nobody chose.
        m_rendererMode = remembered;
        m_view->setRendererMode(TerminalRenderer::Cpu);
        return;
    }
    m_view->update();
}

void TerminalProcessController::applyTerminalAppearance(const TerminalAppearance& appearance)
{
    // An unchanged appearance costs no repaint and no new colour sample.
    if (appearance == m_terminalAppearance)
        return;
    m_terminalAppearance = appearance;
    m_view->setBackgroundColor(backgroundColor());
    m_view->update();
    m_ambientSampler->requestOutputPass();
}

void TerminalProcessController::setAmbientSamplingEnabled(bool enabled)
{
    m_ambientSampler->setEnabled(enabled);
}

// --- Remote terminal operations ---

QDateTime TerminalProcessController::lastOutputAt() const
{
    return m_view->lastOutputAt();
}

bool TerminalProcessController::isAlternateScreenActive() const
{
    return m_view->isAlternateScreenActive();
}

void TerminalProcessController::beginHiddenOperation()
{
    m_view->beginHiddenOperation();
}

void TerminalProcessController::sendToShell(const QString& text)
{
    // Empty text never reaches the view, so callers may pass the result of a script builder
    // unchecked.
    if (!text.isEmpty())
        m_view->writeToShell(text.toUtf8());
}

void TerminalProcessController::releaseHeldInput()
{
    m_view->releaseHeldInput();
}

void TerminalProcessController::revealConcealedOutput()
{
    m_view->endConcealmentRevealingOutput();
}

QString TerminalProcessController::concealedOutputText() const
{
    return m_view->concealedOutputText();
}

TerminalPromptLineSnapshot TerminalProcessController::promptLineSnapshot() const
{
    return m_view->promptLineSnapshot();
}

std::optional<TerminalCursorAnchor> TerminalProcessController::currentCursorAnchor() const
{
    return m_view->currentCursorAnchor();
}

void TerminalProcessController::endRemoteOperation(const std::optional<TerminalCursorAnchor>& anchor, int fallbackRows)
{
    m_view->endConcealmentErasingOperation(anchor, fallbackRows);
}

void TerminalProcessController::revealConcealedOutputWithoutDataLines()
{
    // The same filter is applied twice: first to the output held back so far, then to whatever
    // arrives until the local prompt.
    m_view->endConcealmentRevealingOutput(&RemoteShellScript::withoutDataLines);
    // Data the local terminal took while the client gave it back may still be echoed (the
    // kernel echoes a byte when it moves it on, which can be after the client turned echo on
    // again); all of it comes before the local shell's prompt.
    m_view->concealUntilLocalPrompt(&RemoteShellScript::withoutDataLines);
}

std::optional<int> TerminalProcessController::linesSince(const TerminalCursorAnchor& anchor) const
{
    const TerminalEmulator& terminal = m_view->emulator();
    const TerminalBuffer& buffer = terminal.activeBuffer();
    const std::optional<int> line = buffer.bufferLineOf(anchor.line);
    const int cursorRow = terminal.cursorPosition().row;
    if (!line || cursorRow < 0)
        return std::nullopt;
    // The cursor is given as a screen row and the anchor as a buffer line, so the row is converted
    // before the two are compared.
    const int cursorLine = buffer.toBuffer({cursorRow, 0}).line;
    return cursorLine >= *line ? std::optional<int>(cursorLine - *line + 1) : std::nullopt;
}

RemoteDataStream TerminalProcessController::streamRemoteOperationData(const QByteArray& data,
                                                                      const QByteArray& cancellationTail,
                                                                      const ProcessHandle::Shared& receiver,
                                                                      std::function<void(qint64)> progress,
                                                                      std::function<void(bool)> completion)
{
    // The writer has the terminal to itself until it ends: anything else written meanwhile
    // (a focus report, input released early) waits, so no byte of it lands inside the data.
    PseudoTerminal& terminal = m_view->pseudoTerminal();
    // Each hold needs its release, which comes from the completion report below. The hold starts
    // before the writer exists, so nothing can slip in ahead of the first data.
    terminal.holdWrites();
    // The completion may arrive after the terminal is destroyed; the QPointer is then null and the
    // release is skipped.
    const QPointer<PseudoTerminal> heldTerminal(&terminal);
    // The writer reports from its queue, possibly after this controller is gone (a session
    // closed during an upload) or even while the program exits, so its reports are handed to
    // the application object, never to `this`; the callbacks guard their own receivers.
    const std::shared_ptr<PTYDataWriter> writer = PTYDataWriter::create(terminalFileDescriptor(), receiver);
    writer->write(
        data, cancellationTail,
        [progress](qint64 written) {
            // The callback is captured by copy, because this function has long returned when the
            // report is delivered.
            MainThread::postToApplication([progress, written] {
                if (progress)
                    progress(written);
            });
        },
        [completion, heldTerminal](bool success) {
            MainThread::postToApplication([completion, heldTerminal, success] {
                // Writes are released on failure as well as on success, and before the completion
                // runs, so that text the completion sends is not caught by this upload's hold.
                if (heldTerminal)
                    heldTerminal->releaseWrites();
                if (completion)
                    completion(success);
            });
        });
    // The returned function shares ownership of the writer, so stopping remains possible for as
    // long as the caller keeps the stream. Its argument says whether the cancellation tail is
    // still to be sent.
    return RemoteDataStream{[writer](bool sendTail) { writer->stop(sendTail); }};
}

std::optional<QString> TerminalProcessController::captureTerminalTail(int maxLines)
{
    const TerminalEmulator& terminal = m_view->emulator();
    const int cursorRow = terminal.cursorPosition().row;
    if (cursorRow < 0)
        return std::nullopt;
    const TerminalBuffer& buffer = terminal.activeBuffer();
    // The range ends at the cursor's row and never starts above the screen's top row. With the
    // cursor on row 10 and maxLines 4 it starts at row 7; on row 2 with maxLines 50 it starts at
    // row 0, so scrollback is not included.
    const int firstRow = std::max(0, cursorRow - maxLines + 1);
    const QString text = terminal.textBetween(buffer.toBuffer({firstRow, 0}), buffer.toBuffer({cursorRow, 0}));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Sends nothing at once: it only schedules a SIGKILL for a client that is still there after
// remoteClientKillDelay. The client must have been asked to end by other means.
void TerminalProcessController::terminateRemoteClient(ProcessHandle::Shared client)
{
    // Process numbers of zero or below are refused, since for kill() they address groups of
    // processes, not a single one.
    if (!client || client->pid() <= 0)
        return;
    // Timers that have fired are cleared out on the next call, because a timer should not destroy
    // itself from within its own callback. This also keeps the list from growing with every
    // client.
    std::erase_if(m_killTimers, [](const std::unique_ptr<ClockTimer>& timer) { return !timer->isActive(); });
    std::unique_ptr<ClockTimer> timer = m_clock.createTimer();
    timer->setSingleShot(true);
    // The callback holds a share of the client handle, not the controller, so the handle stays
    // valid through the delay. A client that ended in the meantime gets no signal.
    timer->setCallback([client] {
        if (client->exists())
            client->sendSignal(SIGKILL);
    });
    timer->start(remoteClientKillDelay);
    // The list has to own the timer: a local one would be destroyed on return, before the delay is
    // over.
    m_killTimers.push_back(std::move(timer));
}
