#pragma once

#include "Models/TerminalCursorAnchor.h"
#include "Models/TerminalPromptLineSnapshot.h"
#include "Platform/TerminalView/LocalProcessTerminalView.h"
#include "Services/OSCSequenceScanner.h"
#include "Services/Remote/RemoteShellSignal.h"
#include "Services/SandboxAskpassRequest.h"
#include "Views/Terminal/TerminalScrollAccumulator.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QWheelEvent;

// A session's terminal view: the engine's local-process view plus what the application
// observes and steers of it.
//
// Output: every batch is scanned for OSC sequences (OSCSequenceScanner). At the end of each
// sequence the bytes up to and including it are fed first, and only then is the sequence
// dispatched, so a message handler sees the screen with the sequence applied and a handler
// that starts concealing withholds exactly the bytes after it. Local integration messages
// (signed with expectedOSCNonce) become onLocalPrompt, onCommandExecuted and onCommandUpdate;
// an OSC 7 with nothing between it and a signed prompt report becomes
// onCurrentDirectoryReported just before that prompt's onLocalPrompt;
// remote integration messages become onRemoteSignal; askpass requests (sandbox only)
// onAskpassRequest. After each batch a change of the alternate screen is reported, then
// onDataReceived.
//
// Input: bytes of keys, pastes, mouse reports and sendUserEquivalentInput() are the user's:
// while input is held they queue in heldInput; otherwise onUserInput sees them, they go to the
// shell and, inside the sandbox, the interrupt and quit characters among them are sent as
// signals. Replies the emulator generates itself go straight to the shell, never held or
// reported.
//
// Hidden operations (the remote integration typing an operation line into a remote shell):
// beginHiddenOperation() holds input and conceals output (at most 65,536 bytes are kept; more
// drops them all). releaseHeldInput() sends what was typed meanwhile in one piece;
// endConcealmentRevealingOutput() shows the withheld output, while
// endConcealmentErasingOperation() drops it and erases the operation's lines from the screen.
//
// Wheel: over the view, a program that asked for mouse reports gets wheel-button reports
// (TerminalWheelRouting); a full-screen program on the alternate screen that did not gets
// cursor Up/Down keys; otherwise the scrollback moves smoothly by whole rows
// (TerminalScrollAccumulator). With Alt held the engine handles the wheel itself.
//
// The view belongs to its session's controller. A host widget shows it as a child; when the
// host is destroyed the view leaves it first, so it outlives every window it was shown in.
//
// Main thread only. Callbacks are called synchronously and may be empty.
class ClockTimer;

class ObservableTerminalView final : public LocalProcessTerminalView {
    Q_OBJECT

public:
    static constexpr qsizetype concealedOutputLimit = 65536;

    explicit ObservableTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, QWidget* parent = nullptr);
    // `clock` stamps lastOutputAt and drives the engine's frame throttle; it must outlive the view.
    ObservableTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QWidget* parent = nullptr);
    ~ObservableTerminalView() override;

    // --- Callbacks ---
    // After every non-empty output batch.
    std::function<void()> onDataReceived;
    // The line being edited at the local prompt ("CurrentCommand=").
    std::function<void(const QString& line)> onCommandUpdate;
    // The local shell is about to run a line ("QuilloraCommand=").
    std::function<void(const QString& command)> onCommandExecuted;
    // The local shell draws its prompt ("QuilloraPrompt="); the previous command's status.
    std::function<void(std::optional<int> status)> onLocalPrompt;
    // A remote integration message; the cursor anchor is captured for a remote prompt only.
    std::function<void(const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor)> onRemoteSignal;
    // Bytes about to be sent to the shell as the user's input.
    std::function<void(const QByteArray& bytes)> onUserInput;
    // The alternate screen was entered (true) or left (false).
    std::function<void(bool active)> onTUIActiveChange;
    // An askpass request of the shell (sandbox only).
    std::function<void(const SandboxAskpassRequest& request)> onAskpassRequest;
    // The view was placed in a (new) window.
    std::function<void()> onWindowAttachment;
    // The GPU renderer was switched off because the window closed.
    std::function<void()> onMetalRendererDiscarded;
    // The viewport moved.
    std::function<void()> onViewportScrolled;
    // The shell's OSC 7 (its location, unchecked): only one directly followed by a signed
    // prompt report, reported just before onLocalPrompt. Any other OSC 7 is ignored here.
    std::function<void(const QString& location)> onCurrentDirectoryReported;
    // The shell process ended.
    std::function<void(std::optional<int> waitStatus)> onProcessTerminated;
    // The grid changed size.
    std::function<void(int columns, int rows)> onSizeChanged;

    // The launch nonce local messages must carry; empty accepts none.
    QString expectedOSCNonce;

    // --- Input ---
    // Sends bytes as if the user had typed them; nothing for no bytes.
    void sendUserEquivalentInput(const QByteArray& bytes);
    // Writes bytes straight to the shell: never held, recorded or reported.
    void writeToShell(const QByteArray& bytes) { writeToProcess(bytes); }

    // --- Hidden operations ---
    // Starts concealing output (with an empty buffer) and holding input.
    void beginHiddenOperation();
    // Ends holding and sends what was queued, reported as one batch of user input.
    void releaseHeldInput();
    // Ends concealing and feeds what was withheld (nothing when it overflowed); with `shown`,
    // only what that makes of it.
    void endConcealmentRevealingOutput(const std::function<QByteArray(const QByteArray&)>& shown = {});
    // Ends concealing, drops what was withheld, and feeds cursorCleanupSequence() so the
    // operation's lines disappear from the screen. Nothing unless concealing.
    void endConcealmentErasingOperation(const std::optional<TerminalCursorAnchor>& anchor, int fallbackRows);
    // Conceals the output that follows until the local shell's next prompt report, then feeds
    // what `shown` makes of it; after localPromptWait without a report, feeds it then. For what
    // the terminal itself may still echo of an operation's data once the operation ended: it
    // comes before anything the shell prints on taking the terminal back. Input is not held.
    void concealUntilLocalPrompt(const std::function<QByteArray(const QByteArray&)>& shown);
    static constexpr std::chrono::milliseconds localPromptWait{3000};

    bool isConcealingOutput() const { return m_isConcealingOutput; }
    const QByteArray& concealedOutput() const { return m_concealedOutput; }
    bool concealedOutputOverflowed() const { return m_concealedOutputOverflowed; }
    bool isHoldingInput() const { return m_isHoldingInput; }
    const QByteArray& heldInput() const { return m_heldInput; }
    // The withheld output as text without OSC and CSI sequences; empty after an overflow.
    QString concealedOutputText() const;

    // --- Reading the screen ---
    // Time of the last non-empty output batch; the start of 1970 before the first.
    QDateTime lastOutputAt() const { return m_lastOutputAt; }
    bool isAlternateScreenActive() const { return emulator().isAlternateScreenActive(); }
    // The view shows the history rather than the live screen.
    bool isScrolledBack() const { return canScroll() && scrollPosition() < 1.0; }
    // The logical line at the cursor (up to four wrapped rows above it joined in front).
    TerminalPromptLineSnapshot promptLineSnapshot() const;
    // The cursor's line and column; absent on the alternate screen or while scrolled back.
    std::optional<TerminalCursorAnchor> currentCursorAnchor() const;
    // CR, then the cursor back up to the anchor's line and column (or fallbackRows − 1 rows up
    // when the anchor cannot be found), then erase to the end of the screen.
    QByteArray cursorCleanupSequence(const std::optional<TerminalCursorAnchor>& anchor, int fallbackRows) const;

    // --- Wheel ---
    // Scrolls the history by whole rows for a wheel event; false when the grid or view is empty.
    bool scrollScrollbackSmoothly(const QWheelEvent& event);
    // On the alternate screen without mouse reports: one cursor Up (wheel up) or Down key per
    // row the wheel moved; false when the grid or view is empty.
    bool sendCursorKeysForWheel(const QWheelEvent& event);
    const TerminalScrollAccumulator& scrollAccumulator() const { return m_scrollAccumulator; }

    // The window the view is in, absent while it is in none.
    QWidget* attachedWindow() const { return m_window; }

protected:
    void dataReceived(const QByteArray& bytes) override;
    void send(const QByteArray& bytes, TerminalInputOrigin origin) override;
    void scrolled(double position) override;
    void sizeChanged(int columns, int rows) override;
    void processTerminated(std::optional<int> waitStatus) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuRequested(const QPoint& globalPosition) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void feedOutput(const QByteArray& bytes);
    void stopWaitingForLocalPrompt();
    // `followsPreviousSequence`: no byte came between the previous sequence and this one.
    void processEscapeSequence(const QString& body, bool followsPreviousSequence);
    void deliverUserInput(const QByteArray& bytes);
    void followWindow();
    void keepThroughHostDestruction();

    OSCSequenceScanner m_oscScanner;
    // Output bytes since the end of the last complete OSC sequence.
    qint64 m_bytesSinceSequence = 0;
    // The location of an OSC 7 that is the last sequence so far, waiting for the prompt report.
    std::optional<QString> m_reportedDirectory;
    TerminalScrollAccumulator m_scrollAccumulator;
    bool m_tuiDetected = false;
    bool m_isConcealingOutput = false;
    // Set while the concealed output waits for the local shell's prompt report.
    std::function<QByteArray(const QByteArray&)> m_revealAtLocalPrompt;
    std::unique_ptr<ClockTimer> m_localPromptTimer;
    QByteArray m_concealedOutput;
    bool m_concealedOutputOverflowed = false;
    bool m_isHoldingInput = false;
    QByteArray m_heldInput;
    QDateTime m_lastOutputAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    Clock& m_clock;
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_hostDestruction;
};
