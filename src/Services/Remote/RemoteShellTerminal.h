#pragma once

#include "Models/TerminalCursorAnchor.h"
#include "Models/TerminalPromptLineSnapshot.h"
#include "Platform/ProcessHandle.h"
#include "Services/Remote/PTYDataWriter.h"
#include "Services/Remote/RemoteShellSignal.h"
#include "Services/Remote/TerminalInputLedger.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// What the remote shell channel needs of a session's terminal to drive a remote shell through
// it: the typed-line ledger, the integration messages, hidden operations (held input, concealed
// output), the screen's prompt line and cursor, streaming upload data and the terminal's tail.
// TerminalProcessController is the implementation.
//
// Implementations are QObjects; a holder that must not keep the terminal alive keeps
// QPointer<QObject>(dynamic_cast<QObject*>(terminal)) beside the pointer. Main thread only.
class RemoteShellTerminal {
public:
    using SignalHandler = std::function<void(const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor)>;

    virtual ~RemoteShellTerminal() = default;

    // Receives the remote integration's messages (set by the channel; may be empty).
    SignalHandler remoteSignalHandler;

    virtual const TerminalInputLedger& inputLedger() const = 0;
    // Time of the last output batch; the start of 1970 before the first.
    virtual QDateTime lastOutputAt() const = 0;
    // A full-screen program shows the alternate screen.
    virtual bool isAlternateScreenActive() const = 0;

    // Starts concealing output and holding the user's input.
    virtual void beginHiddenOperation() = 0;
    // Writes the text's UTF-8 bytes straight to the shell: never held, recorded or reported.
    virtual void sendToShell(const QString& text) = 0;
    // Sends what the user typed while input was held.
    virtual void releaseHeldInput() = 0;
    // Ends concealing and shows what was withheld.
    virtual void revealConcealedOutput() = 0;
    // The same, leaving out the lines of base64 text alone: the local terminal's echo of
    // upload data lines that were still on their way when the ssh client ended and gave the
    // terminal its echo back (RemoteShellScript::withoutDataLines). Such echo may still come
    // after this call, up to the local shell's next prompt: it is left out as well.
    virtual void revealConcealedOutputWithoutDataLines() = 0;
    // How many lines the screen holds from the line of `anchor` down to the cursor's, both
    // counted; absent once that line has left the screen and the history, or was cleared.
    virtual std::optional<int> linesSince(const TerminalCursorAnchor& anchor) const = 0;
    // The withheld output as text without escape sequences.
    virtual QString concealedOutputText() const = 0;
    virtual TerminalPromptLineSnapshot promptLineSnapshot() const = 0;
    virtual std::optional<TerminalCursorAnchor> currentCursorAnchor() const = 0;
    // Ends concealing, drops what was withheld and erases the operation's lines from the
    // screen, back to `anchor` (or `fallbackRows` − 1 rows up). Input stays held. Nothing
    // unless concealing.
    virtual void endRemoteOperation(const std::optional<TerminalCursorAnchor>& anchor, int fallbackRows) = 0;
    // Streams `data` into the terminal on the writer queue; reports arrive on the main thread.
    // The data is meant for `receiver` (the ssh client, null when unknown) while it holds the
    // terminal's foreground: nothing else is written into the terminal meanwhile, and the
    // stream ends, leaving nothing unread behind, once the receiver is gone (PTYDataWriter).
    virtual RemoteDataStream streamRemoteOperationData(const QByteArray& data, const QByteArray& cancellationTail,
                                                       const ProcessHandle::Shared& receiver,
                                                       std::function<void(qint64 bytesWritten)> progress,
                                                       std::function<void(bool success)> completion) = 0;
    // The last `maxLines` lines of the screen up to the cursor row; absent when empty.
    virtual std::optional<QString> captureTerminalTail(int maxLines) = 0;
    // Two seconds later, SIGKILL to the client when it still exists.
    virtual void terminateRemoteClient(ProcessHandle::Shared client) = 0;

    // The pseudo-terminal's master descriptor (-1 while no shell runs) and the shell's id.
    virtual int terminalFileDescriptor() const = 0;
    virtual pid_t shellProcessIdentifier() const = 0;
};
