/*
 * Sits between the shell process and the terminal engine and lets the application watch and steer
 * both directions. Output arrives in dataReceived(), is cut at the ends of OSC sequences, and each
 * piece goes through feedOutput(), which either shows it or withholds it, before
 * processEscapeSequence() acts on the sequence. Input arrives in send() and is written, queued or
 * reported depending on its origin and on whether a hidden operation is holding it. The
 * concealment flag, buffer, prompt function and timer form one state: the methods that begin or
 * end a hidden operation must change them together. The remaining code reads the cursor's
 * surroundings for prompts and cleanup, routes the wheel, and tracks the window the view is shown
 * in.
 */
#include "Views/Terminal/ObservableTerminalView.h"

#include "Platform/Clock.h"
#include "Services/Remote/RemoteShellMessageParser.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SandboxTerminalSignals.h"
#include "Services/TerminalIntegrationMessage.h"
#include "Views/Terminal/TerminalContextMenu.h"
#include "Views/Terminal/TerminalWheelRouting.h"

#include <QEvent>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

ObservableTerminalView::ObservableTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, QWidget* parent)
    : ObservableTerminalView(std::move(pseudoTerminal), Clock::system(), parent)
{
}

ObservableTerminalView::ObservableTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock,
                                               QWidget* parent)
    : LocalProcessTerminalView(std::move(pseudoTerminal), clock, parent)
    , m_clock(clock)
{
}

ObservableTerminalView::~ObservableTerminalView()
{
    // The pointer is a QPointer, so it reads null when the window was destroyed first.
    if (m_window)
        m_window->removeEventFilter(this);
}

// --- Output ---

void ObservableTerminalView::dataReceived(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Stamped before the scan, so handlers called for sequences in this batch already read the new
    // time.
    m_lastOutputAt = m_clock.now();

    // The engine keeps a reader of the history on the same lines while output is fed, so the
    // view needs no scroll position of its own here.
    // Runs of the batch are passed on without copying; the batch outlives every use of them.
    const auto run = [&](qsizetype from, qsizetype to) { return QByteArray::fromRawData(bytes.constData() + from, to - from); };
    // Offset of the first byte of the batch not yet handed to feedOutput(); each sequence end
    // moves it forward.
    qsizetype flushed = 0;
    m_oscScanner.scan(bytes, [&](const QString& body, qsizetype end) {
        feedOutput(run(flushed, end));
        // The sequence's own bytes: ESC ], the body, BEL or ESC \ (a body that was not valid
        // UTF-8 comes out longer here, so it never counts as adjacent).
        const qint64 length = 2 + body.toUtf8().size() + (bytes.at(end - 1) == '\a' ? 1 : 2);
        // Adjacent means that the bytes since the last sequence are exactly this sequence's own.
        // For the body "7;x" ended by BEL the length is 2 + 3 + 1 = 6. If it arrives split as 4
        // and 2 bytes, the first batch leaves 4 in m_bytesSinceSequence and the second adds 2,
        // which still makes 6; one stray character before it would make 7.
        const bool adjacent = m_bytesSinceSequence + (end - flushed) == length;
        m_bytesSinceSequence = 0;
        flushed = end;
        processEscapeSequence(body, adjacent);
    });
    feedOutput(run(flushed, bytes.size()));
    // Added to rather than set, because a batch without a complete sequence continues the count of
    // the batches before it.
    m_bytesSinceSequence += bytes.size() - flushed;

    // Compared once per batch, so a program that enters and leaves the alternate screen within one
    // batch causes no report.
    const bool alternate = emulator().isAlternateScreenActive();
    if (alternate != m_tuiDetected) {
        m_tuiDetected = alternate;
        if (onTUIActiveChange)
            onTUIActiveChange(alternate);
    }
    if (onDataReceived)
        onDataReceived();
}

void ObservableTerminalView::feedOutput(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_isConcealingOutput) {
        feed(bytes);
        return;
    }
    // After an overflow nothing more is collected until a new concealment starts, so a late
    // fragment is never taken for the whole output.
    if (m_concealedOutputOverflowed)
        return;
    // A run that would pass the limit is not cut to fit: with 65,530 bytes kept, 6 more are still
    // appended, while 7 more empty the buffer.
    if (m_concealedOutput.size() + bytes.size() <= concealedOutputLimit) {
        m_concealedOutput.append(bytes.constData(), bytes.size());
    } else {
        m_concealedOutputOverflowed = true;
        m_concealedOutput.clear();
    }
}

void ObservableTerminalView::processEscapeSequence(const QString& body, bool followsPreviousSequence)
{
    // Any program can print OSC 7. The shell's own report is the one that comes directly
    // before its signed prompt report (the integration writes both at once), so a directory
    // is held until the next sequence and taken only when that is a signed prompt with
    // nothing between the two.
    std::optional<QString> reportedDirectory = std::exchange(m_reportedDirectory, std::nullopt);
    // The held directory was cleared just above, so of two OSC 7 in a row the later one counts,
    // and any other sequence in between discards it.
    if (body.startsWith(QLatin1String("7;"))) {
        m_reportedDirectory = body.mid(2);
        return;
    }
    const auto message = TerminalIntegrationMessage::parse(body, expectedOSCNonce);
    if (!message)
        return;
    using Message = TerminalIntegrationMessage;

    if (const auto* loader = message->as<Message::RemoteLoader>()) {
        if (const auto signal = RemoteShellMessageParser::parseLoader(loader->text); signal && onRemoteSignal)
            onRemoteSignal(*signal, std::nullopt);
    } else if (const auto* remote = message->as<Message::RemoteMessage>()) {
        const auto signal = RemoteShellMessageParser::parseMessage(remote->text);
        if (!signal || !onRemoteSignal)
            return;
        const auto* keyed = signal->keyedMessage();
        const bool isPrompt = keyed && keyed->message.as<RemoteShellMessage::Prompt>();
        // The text before the sequence has already gone through feedOutput(), so the anchor marks
        // where the prompt begins. While output is concealed the cursor has not moved, and the
        // anchor is the place where visible output stopped.
        onRemoteSignal(*signal, isPrompt ? currentCursorAnchor() : std::nullopt);
    } else if (const auto* askpass = message->as<Message::Askpass>()) {
        if (!SandboxFolderAccess::isSandboxed() || !onAskpassRequest)
            return;
        const auto folder = SandboxAskpassRequest::temporaryDirectory();
        if (!folder)
            return;
        if (const auto request = SandboxAskpassRequest::parse(askpass->request, *folder))
            onAskpassRequest(*request);
    } else if (const auto* prompt = message->as<Message::Prompt>()) {
        // The function is set only by concealUntilLocalPrompt(), so a prompt does not end a
        // concealment started by beginHiddenOperation(). Revealing comes first, so that the
        // callbacks below see the screen with the withheld output on it.
        if (m_revealAtLocalPrompt)
            endConcealmentRevealingOutput(m_revealAtLocalPrompt);
        if (reportedDirectory && followsPreviousSequence && onCurrentDirectoryReported)
            onCurrentDirectoryReported(*reportedDirectory);
        if (onLocalPrompt)
            onLocalPrompt(prompt->status);
    } else if (const auto* executed = message->as<Message::CommandExecuted>()) {
        if (onCommandExecuted)
            onCommandExecuted(executed->command);
    } else if (const auto* update = message->as<Message::CommandUpdate>()) {
        if (onCommandUpdate)
            onCommandUpdate(update->command);
    }
}

// --- Input ---

void ObservableTerminalView::send(const QByteArray& bytes, TerminalInputOrigin origin)
{
    if (bytes.isEmpty())
        return;
    // Tested before the hold, so a program that queries the terminal gets its answer even during a
    // hidden operation.
    if (origin == TerminalInputOrigin::EmulatorReply) {
        writeToProcess(bytes);
        return;
    }
    if (m_isHoldingInput) {
        m_heldInput += bytes;
        return;
    }
    deliverUserInput(bytes);
}

void ObservableTerminalView::deliverUserInput(const QByteArray& bytes)
{
    if (onUserInput)
        onUserInput(bytes);
    writeToProcess(bytes);
    SandboxTerminalSignals::forwardInput(bytes, pseudoTerminal());
}

void ObservableTerminalView::sendUserEquivalentInput(const QByteArray& bytes)
{
    // Goes through send(), so these bytes too are queued while input is held, in order with the
    // typed ones.
    send(bytes, TerminalInputOrigin::User);
}

// --- Hidden operations ---

void ObservableTerminalView::beginHiddenOperation()
{
    // Without this, the prompt or timeout awaited by an earlier concealUntilLocalPrompt() would
    // end the new concealment early.
    stopWaitingForLocalPrompt();
    m_isConcealingOutput = true;
    m_concealedOutput.clear();
    m_concealedOutputOverflowed = false;
    // m_heldInput is left alone: if input is already being held, the bytes queued so far stay and
    // are sent at the next release.
    m_isHoldingInput = true;
}

void ObservableTerminalView::releaseHeldInput()
{
    if (!m_isHoldingInput)
        return;
    // The flag is cleared and the queue emptied before delivery, so input sent from within
    // onUserInput is not queued again, and a handler that starts a new hidden operation begins
    // with an empty queue.
    m_isHoldingInput = false;
    const QByteArray held = std::exchange(m_heldInput, {});
    if (!held.isEmpty())
        deliverUserInput(held);
}

void ObservableTerminalView::endConcealmentRevealingOutput(const std::function<QByteArray(const QByteArray&)>& shown)
{
    if (!m_isConcealingOutput)
        return;
    // A copy: `shown` may be the function kept for the prompt, which ends here.
    const std::function<QByteArray(const QByteArray&)> filter = shown;
    stopWaitingForLocalPrompt();
    m_isConcealingOutput = false;
    // After an overflow the filter still runs, on empty input, and whatever it returns is shown.
    QByteArray withheld = m_concealedOutputOverflowed ? QByteArray() : m_concealedOutput;
    if (filter)
        withheld = filter(withheld);
    m_concealedOutput.clear();
    m_concealedOutputOverflowed = false;
    // Fed directly, past the scanner: the sequences in these bytes were dispatched when they
    // arrived and must not be dispatched a second time.
    if (!withheld.isEmpty())
        feed(withheld);
}

void ObservableTerminalView::endConcealmentErasingOperation(const std::optional<TerminalCursorAnchor>& anchor,
                                                            int fallbackRows)
{
    if (!m_isConcealingOutput)
        return;
    stopWaitingForLocalPrompt();
    m_isConcealingOutput = false;
    m_concealedOutput.clear();
    m_concealedOutputOverflowed = false;
    // The withheld bytes never reached the emulator, so its cursor is still where visible output
    // stopped, and the cleanup is computed from there.
    feed(cursorCleanupSequence(anchor, fallbackRows));
}

void ObservableTerminalView::concealUntilLocalPrompt(const std::function<QByteArray(const QByteArray&)>& shown)
{
    m_isConcealingOutput = true;
    // Output withheld by a concealment still in progress is dropped here, not shown.
    m_concealedOutput.clear();
    m_concealedOutputOverflowed = false;
    // An empty `shown` is replaced by a function that returns its input, because a non-empty
    // m_revealAtLocalPrompt is also the sign that a prompt is being awaited.
    m_revealAtLocalPrompt = shown ? shown : [](const QByteArray& output) { return output; };
    if (!m_localPromptTimer) {
        m_localPromptTimer = m_clock.createTimer();
        m_localPromptTimer->setSingleShot(true);
        // The timer is created once and its callback reads the member when it fires, so a later
        // call with another function needs no new callback.
        m_localPromptTimer->setCallback([this] { endConcealmentRevealingOutput(m_revealAtLocalPrompt); });
    }
    m_localPromptTimer->start(localPromptWait);
}

void ObservableTerminalView::stopWaitingForLocalPrompt()
{
    m_revealAtLocalPrompt = {};
    if (m_localPromptTimer)
        m_localPromptTimer->stop();
}

QString ObservableTerminalView::concealedOutputText() const
{
    if (m_concealedOutputOverflowed)
        return {};
    // Matches ESC ], a body without BEL or ESC, then BEL or ESC \. With the CSI pattern below,
    // "ESC[31mhi ESC[0m" becomes "hi "; a sequence still unfinished at the end of the buffer stays
    // in the text.
    static const QRegularExpression osc(QStringLiteral("\x1b\\][^\x07\x1b]*(?:\x07|\x1b\\\\)"));
    static const QRegularExpression csi(QStringLiteral("\x1b\\[[0-9;?]*[\x20-\x2f]*[\x40-\x7e]"));
    QString text = QString::fromUtf8(m_concealedOutput);
    text.remove(osc);
    text.remove(csi);
    return text;
}

// --- Reading the screen ---

std::optional<TerminalCursorAnchor> ObservableTerminalView::currentCursorAnchor() const
{
    const TerminalEmulator& terminal = emulator();
    if (terminal.isAlternateScreenActive() || isScrolledBack())
        return std::nullopt;
    const ScreenPoint cursor = terminal.cursorPosition();
    if (cursor.row < 0 || cursor.row >= terminal.rows())
        return std::nullopt;
    // Keeps the line's id rather than its row, so that cursorCleanupSequence() can look up the row
    // the line has by then, after output has scrolled it.
    return TerminalCursorAnchor{terminal.lineIdAtScreenRow(cursor.row), cursor.column};
}

QByteArray ObservableTerminalView::cursorCleanupSequence(const std::optional<TerminalCursorAnchor>& anchor,
                                                         int fallbackRows) const
{
    QByteArray sequence("\r");
    const TerminalEmulator& terminal = emulator();
    if (anchor && !isScrolledBack() && !terminal.isAlternateScreenActive()) {
        const int cursorRow = terminal.cursorPosition().row;
        const std::optional<int> row = terminal.screenRowOfLine(anchor->line);
        // A line now above the screen's top or below the cursor does not qualify, and the fallback
        // is used. With the cursor on row 10 and the anchor at row 7, column 5, the result is CR,
        // ESC[3A, ESC[5C, ESC[J: everything from that cell on is erased and the five cells before
        // it stay.
        if (row && *row <= cursorRow && *row >= std::max(0, cursorRow - terminal.rows())) {
            const int up = cursorRow - *row;
            // Zero moves are left out because terminals read a count of 0 as 1, so ESC[0A would go
            // up a row.
            if (up > 0)
                sequence += "\x1b[" + QByteArray::number(up) + 'A';
            if (anchor->column > 0)
                sequence += "\x1b[" + QByteArray::number(anchor->column) + 'C';
            sequence += "\x1b[J";
            return sequence;
        }
    }
    // The cursor's own row is one of the rows counted: 3 moves up two, while 1 or less erases from
    // the start of the current row.
    if (fallbackRows > 1)
        sequence += "\x1b[" + QByteArray::number(fallbackRows - 1) + 'A';
    sequence += "\x1b[J";
    return sequence;
}

TerminalPromptLineSnapshot ObservableTerminalView::promptLineSnapshot() const
{
    const TerminalEmulator& terminal = emulator();
    const ScreenPoint cursor = terminal.cursorPosition();
    TerminalPromptLineSnapshot snapshot;
    snapshot.cursorColumn = cursor.column;
    // Here only the cursor column and the alternate-screen flag are filled in; the texts keep
    // their defaults.
    if (isScrolledBack() || cursor.row < 0 || cursor.row >= terminal.rows()) {
        snapshot.isAlternateScreen = terminal.isAlternateScreenActive();
        return snapshot;
    }

    const int width = terminal.columns();
    snapshot.text = terminal.screenLine(cursor.row).text(TerminalLine::Trailing::Trim);
    int row = cursor.row - 1;
    int joined = 0;
    if (width >= 1) {
        while (row >= 0 && joined < 4) {
            const TerminalLine& line = terminal.screenLine(row);
            // A row is taken to run on into the next when its last column has content. At width 80
            // with the cursor at row 6, column 10, a row 5 filled to column 79 is joined and the
            // cursor column becomes 90; if row 4 ends earlier, it becomes previousLine.
            if (!line.hasContentAt(width - 1))
                break;
            // Trailing blanks are kept, since the cursor column grows by the full width for each
            // joined row and must still point at the same place in the text.
            snapshot.text.prepend(line.text(TerminalLine::Trailing::Keep));
            snapshot.cursorColumn += width;
            ++joined;
            --row;
        }
    }
    if (row >= 0)
        snapshot.previousLine = terminal.screenLine(row).text(TerminalLine::Trailing::Trim);
    snapshot.isAlternateScreen = terminal.isAlternateScreenActive();
    return snapshot;
}

// --- Engine events ---

void ObservableTerminalView::scrolled(double position)
{
    Q_UNUSED(position)
    if (onViewportScrolled)
        onViewportScrolled();
}

void ObservableTerminalView::sizeChanged(int columns, int rows)
{
    LocalProcessTerminalView::sizeChanged(columns, rows);
    if (onSizeChanged)
        onSizeChanged(columns, rows);
}

void ObservableTerminalView::processTerminated(std::optional<int> waitStatus)
{
    if (onProcessTerminated)
        onProcessTerminated(waitStatus);
}

// --- Wheel ---

void ObservableTerminalView::wheelEvent(QWheelEvent* event)
{
    // A trackpad gesture starts from a whole row. Looked at before the motion: the toolkit often
    // begins a gesture with an event that carries none.
    if (event->phase() == Qt::ScrollBegin)
        m_scrollAccumulator.remainderPoints = 0;
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    // Purely horizontal motion is ignored, which lets Qt offer the event to the parent widget.
    if (angle.y() == 0 && pixels.y() == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::AltModifier) {
        LocalProcessTerminalView::wheelEvent(event);
        return;
    }

    const TerminalEmulator& terminal = emulator();
    TerminalWheelRouting::Context context;
    context.allowsMouseReporting = allowsMouseReporting();
    context.isMouseTrackingActive = terminal.mouseTracking() != TerminalMouseTracking::None;
    context.bounds = size();
    context.columnCount = terminal.columns();
    context.rowCount = terminal.rows();
    context.isAlternateScreenActive = terminal.isAlternateScreenActive();
    // Qt reports 120 units for one notch of an ordinary wheel, so 240 gives 2.0 steps.
    const double steps = angle.y() / 120.0;
    if (const auto translation = TerminalWheelRouting::translation(steps, event->position(), context)) {
        int modifiers = TerminalModifier::None;
        if (event->modifiers() & Qt::ShiftModifier)
            modifiers |= TerminalModifier::Shift;
        if (event->modifiers() & Qt::ControlModifier)
            modifiers |= TerminalModifier::Control;
        for (int i = 0; i < translation->repeatCount; ++i)
            sendMouseButton(translation->button, true, {translation->row, translation->column}, modifiers);
        event->accept();
        return;
    }
    if (TerminalWheelRouting::route(context) == TerminalWheelRouting::Route::CursorKeys) {
        // A pager on the alternate screen has no history to show: its page moves instead.
        if (sendCursorKeysForWheel(*event))
            event->accept();
        else
            event->ignore();
        return;
    }
    if (scrollScrollbackSmoothly(*event))
        event->accept();
    else
        event->ignore();
}

bool ObservableTerminalView::sendCursorKeysForWheel(const QWheelEvent& event)
{
    const int rowCount = emulator().rows();
    if (rowCount < 1 || height() <= 0)
        return false;
    const double cellHeight = double(height()) / rowCount;
    // Devices that report pixels are measured in pixels against the cell height, others in wheel
    // notches. The accumulator is shared with scrollScrollbackSmoothly(), so a gesture's remainder
    // is kept in one place.
    const bool precise = !event.pixelDelta().isNull();
    const double delta = precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0;
    const int rows = m_scrollAccumulator.rows(delta, precise, cellHeight);
    // Motion of less than a row still counts as handled; returning false would make wheelEvent()
    // ignore the event.
    if (rows == 0)
        return true;
    // The emulator spells the keys for the cursor-key mode the program chose.
    const QByteArray key = emulator().keyInput(rows > 0 ? TerminalKey::Up : TerminalKey::Down, TerminalModifier::None);
    // The sign picks the key and the size the count: -3 sends the Down key three times in a single
    // write.
    sendUserInput(key.repeated(std::abs(rows)));
    return true;
}

bool ObservableTerminalView::scrollScrollbackSmoothly(const QWheelEvent& event)
{
    const int rowCount = emulator().rows();
    if (rowCount < 1 || height() <= 0)
        return false;
    const double cellHeight = double(height()) / rowCount;
    const bool precise = !event.pixelDelta().isNull();
    const double delta = precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0;
    const int rows = m_scrollAccumulator.rows(delta, precise, cellHeight);
    // Positive rows go towards older lines. scrollDown() takes a positive count, so -2 becomes
    // scrollDown(2).
    if (rows > 0)
        scrollUp(rows);
    else if (rows < 0)
        scrollDown(-rows);
    return true;
}

// --- Context menu ---

void ObservableTerminalView::contextMenuRequested(const QPoint& globalPosition)
{
    TerminalContextMenu::popUp(*this, globalPosition);
}

// --- Window ---

bool ObservableTerminalView::event(QEvent* event)
{
    // The base class runs first, so followWindow() looks at the widget after the event has been
    // applied to it.
    const bool handled = LocalProcessTerminalView::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        keepThroughHostDestruction();
        followWindow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WinIdChange:
        followWindow();
        break;
    default:
        break;
    }
    return handled;
}

void ObservableTerminalView::keepThroughHostDestruction()
{
    // Dropped before connecting to the new host; otherwise the destruction of a former host would
    // pull the view out of its present one.
    disconnect(m_hostDestruction);
    if (QWidget* host = parentWidget()) {
        // Emitted before the host deletes its children: the view leaves it first.
        m_hostDestruction = connect(host, &QObject::destroyed, this, [this] {
            setParent(nullptr);
            followWindow();
        });
    }
}

void ObservableTerminalView::followWindow()
{
    QWidget* top = window();
    // The view counts as being in a window only while it is visible and the top-level widget has a
    // native handle. Hiding it therefore detaches it, and showing it again reports a new
    // attachment.
    QWidget* attached = top && top->windowHandle() && isVisible() ? top : nullptr;
    // Several events can follow from one move, such as ParentChange and then Show; this keeps the
    // filter from being reinstalled and the attachment from being reported twice.
    if (attached == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    // Set before the callback, so attachedWindow() already returns the new window there. Leaving a
    // window without entering another returns below, unreported.
    m_window = attached;
    if (!attached)
        return;
    attached->installEventFilter(this);
    if (onWindowAttachment)
        onWindowAttachment();
}

bool ObservableTerminalView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The GPU surface goes with the window, also when it was only kept hidden for a quick
        // way back; only a surface that was drawing is reported.
        const bool wasDrawing = isGpuRendererInUse();
        // Whether the renderer was in use has to be read before this call, which gives the
        // renderer up. The close event itself is not consumed and goes on to the base class.
        releaseGpuRenderer();
        if (wasDrawing && onMetalRendererDiscarded)
            onMetalRendererDiscarded();
    }
    return LocalProcessTerminalView::eventFilter(watched, event);
}
