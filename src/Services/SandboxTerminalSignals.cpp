/*
 * Sends the signals that typed interrupt and quit characters stand for, and tells the shell's
 * group about a new size. Both forwardInput() forms go through forward(), which reads the
 * terminal's settings on each call, so a change of mode or of control characters counts from the
 * next input on.
 */
#include "Services/SandboxTerminalSignals.h"

#include "Platform/Pty/PseudoTerminal.h"
#include "Services/SandboxFolderAccess.h"

#include <csignal>

namespace SandboxTerminalSignals {

namespace {

constexpr cc_t disabledCharacter = 0xFF;

bool matches(char byte, cc_t character)
{
    // Without the first test a typed 0xFF byte would match a slot that is switched off. The cast
    // is needed because char may be signed.
    return character != disabledCharacter && static_cast<cc_t>(byte) == character;
}

template <typename Send>
void forward(const QByteArray& bytes, int terminalFileDescriptor, Send send)
{
    if (bytes.isEmpty() || terminalFileDescriptor < 0)
        return;
    ::termios modes {};
    if (::tcgetattr(terminalFileDescriptor, &modes) != 0)
        return;
    for (const int signal : signalsFor(bytes, modes))
        send(signal);
}

} // namespace

QList<int> signalsFor(const QByteArray& bytes, const ::termios& modes)
{
    QList<int> found;
    if ((modes.c_lflag & ISIG) == 0)
        return found;
    for (const char byte : bytes) {
        if (matches(byte, modes.c_cc[VINTR]))
            found.append(SIGINT);
        else if (matches(byte, modes.c_cc[VQUIT]))
            found.append(SIGQUIT);
    }
    return found;
}

void forwardInput(const QByteArray& bytes, PseudoTerminal& terminal)
{
    if (!SandboxFolderAccess::isSandboxed() || !terminal.isRunning())
        return;
    forward(bytes, terminal.masterFd(), [&](int signal) { terminal.signalProcessGroup(signal); });
}

void forwardInput(const QByteArray& bytes, int terminalFileDescriptor, pid_t shellProcessIdentifier)
{
    if (!SandboxFolderAccess::isSandboxed() || shellProcessIdentifier <= 0)
        return;
    // A negative id addresses a process group. The check above keeps out 0, which would signal the
    // application's own group.
    forward(bytes, terminalFileDescriptor, [&](int signal) { ::kill(-shellProcessIdentifier, signal); });
}

bool terminalResized(PseudoTerminal& terminal)
{
    if (!SandboxFolderAccess::isSandboxed())
        return false;
    return terminal.signalProcessGroup(SIGWINCH);
}

} // namespace SandboxTerminalSignals
