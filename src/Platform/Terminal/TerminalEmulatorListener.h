#pragma once

#include <QByteArray>
#include <QString>

// What the screen model tells its owner (the terminal view) about things it cannot handle
// itself. Every function has an empty default, so a listener overrides only what it needs.
// Calls arrive synchronously from inside TerminalEmulator::feed(); a listener must not feed the
// same emulator from them (queue the bytes and feed them after feed() returned).
class TerminalEmulatorListener {
public:
    virtual ~TerminalEmulatorListener() = default;

    // The program set the window title (OSC 0 or 2). Control characters are removed.
    virtual void terminalTitleChanged(const QString& title) { Q_UNUSED(title) }
    // BEL outside an OSC sequence.
    virtual void terminalBell() {}
    // Bytes the emulator answers with on its own (device attributes, cursor position, colour
    // queries); they must be sent to the program.
    virtual void terminalReply(const QByteArray& bytes) { Q_UNUSED(bytes) }
    // The program reported its working directory with OSC 7; `location` is the text after
    // "7;" (normally a file URL), unchecked.
    virtual void terminalCurrentDirectoryReported(const QString& location) { Q_UNUSED(location) }
    // Every complete OSC body (without ESC ] and terminator), after the emulator handled it.
    virtual void terminalOscSequence(const QByteArray& body) { Q_UNUSED(body) }
    // The alternate screen was entered (true) or left (false).
    virtual void terminalAlternateScreenChanged(bool active) { Q_UNUSED(active) }
    // The mouse tracking mode or encoding changed.
    virtual void terminalMouseModeChanged() {}
    // The program asked to put text on the clipboard (OSC 52), and the emulator allows it
    // (TerminalEmulator::setClipboardWriteAllowed); `selection`: it named the primary
    // selection too. Reading the clipboard is never offered.
    virtual void terminalClipboardWriteRequested(const QString& text, bool selection)
    {
        Q_UNUSED(text)
        Q_UNUSED(selection)
    }
};
