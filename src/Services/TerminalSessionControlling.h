#pragma once

#include "App/SettingsValues.h"
#include "App/TerminalAppearance.h"
#include "Models/AmbientTerminalColor.h"
#include "Models/ShortcutKind.h"
#include "Platform/ProcessHandle.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

class AmbientTerminalColorSampler;
class ObservableTerminalView;

// What the session store (and, without owning it, the remote coordinator) needs of a session's
// shell controller: the terminal view with the login shell running in it, its display settings,
// the callbacks through which the controller reports to the store, and the operations the store
// drives. TerminalProcessController is the implementation; tests use a fake.
//
// The store installs the callbacks right after the controller is made, so whatever the shell
// reported while the controller was being built reached nobody; the store reads the process
// state itself. Callbacks are called on the main thread, in the order the events arrive.
// Main thread only.
class TerminalSessionControlling {
public:
    virtual ~TerminalSessionControlling() = default;

    // Callbacks the store installs; each may be empty.

    // The shell runs (true) or stopped (false).
    std::function<void(bool running)> onStateChange;
    // The shell reported its working directory (an absolute path).
    std::function<void(const QString& directory)> onDirectoryChange;
    // A batch of output arrived.
    std::function<void()> onOutput;
    // The local shell is about to run a command line.
    std::function<void(const QString& command)> onCommandExecuted;
    // The command line being edited at the local prompt changed.
    std::function<void(const QString& line)> onCurrentCommandUpdate;
    // The local shell drew a prompt; the status of the previous command, when it reported one.
    std::function<void(std::optional<std::int32_t> status)> onLocalPrompt;
    // The user (or text sent on the user's behalf) typed into the shell.
    std::function<void()> onUserInput;
    // The ambient sampler published a new tint.
    std::function<void(const AmbientTerminalColor& color)> onAmbientColorChange;
    // The shell process ended, with its raw wait status when one was reported.
    std::function<void(std::optional<int> rawStatus)> onProcessExit;

    // The session's terminal view, owned by the controller for its whole life.
    virtual ObservableTerminalView* terminalView() const = 0;

    virtual TerminalFontChoice terminalFontChoice() const = 0;
    virtual void setTerminalFontChoice(TerminalFontChoice choice) = 0;
    virtual qreal terminalFontSize() const = 0;
    virtual void setTerminalFontSize(qreal size) = 0;

    // The renderer applied now (forced to `metal` while a full-screen program runs) and the one
    // the settings ask for.
    virtual TerminalRendererMode terminalRendererMode() const = 0;
    virtual void setTerminalRendererMode(TerminalRendererMode mode) = 0;
    virtual TerminalRendererMode originalRendererMode() const = 0;
    virtual void setOriginalRendererMode(TerminalRendererMode mode) = 0;
    // A full-screen program (the alternate screen) is active.
    virtual bool isTUIActive() const = 0;

    virtual AmbientTerminalColorSampler* ambientSampler() const = 0;

    // Starts a new login shell in `directory` in the same view (after the previous one ended).
    virtual void startShell(const QString& directory) = 0;
    // Applies terminalRendererMode() to the view again.
    virtual void configureTerminalRenderer() = 0;
    virtual void applyTerminalAppearance(const TerminalAppearance& appearance) = 0;
    // Types the control byte of a built-in shortcut as user input; nothing for a command.
    virtual void sendShortcut(const ShortcutKind& kind) = 0;
    // The last `maxLines` lines of the screen up to the cursor row; absent when empty.
    virtual std::optional<QString> captureTerminalTail(int maxLines) = 0;
    // Two seconds later, SIGKILL to a remote client that did not end after SIGTERM. The client
    // is the handle taken when it was found, so a process that reused its id is never hit.
    virtual void terminateRemoteClient(ProcessHandle::Shared client) = 0;

    // The shell's process state, read from the view's local process.
    virtual bool isShellRunning() const = 0;
    // The shell's process id, 0 when none was started.
    virtual pid_t shellProcessIdentifier() const = 0;
    // The pseudo-terminal's master descriptor, -1 while no shell runs.
    virtual int terminalFileDescriptor() const = 0;

    // Operations on the view that the store uses, here so that the store never needs the
    // concrete view.

    // Bytes typed as if the user had typed them: held while input is held, recorded in the
    // input ledger, reported through onUserInput.
    virtual void sendUserEquivalentInput(const QByteArray& bytes) = 0;
    // Bytes fed to the emulator (the screen), not to the shell.
    virtual void feedTerminal(const QByteArray& bytes) = 0;
    // Ends the running shell (SIGHUP to its process group).
    virtual void terminateShell() = 0;
    // Gives the view the font of `choice` at `size` points (already clamped by the caller).
    virtual void applyTerminalFont(TerminalFontChoice choice, qreal size) = 0;
    // The view's maximum redraw rate in frames per second; 0 follows the display.
    virtual void setMaximumFrameRate(int framesPerSecond) = 0;
    // Switches the ambient sampler on or off.
    virtual void setAmbientSamplingEnabled(bool enabled) = 0;
    // Whether programs in the terminal may put text on the clipboard (OSC 52).
    virtual void setClipboardWriteAllowed(bool allowed) = 0;
};
