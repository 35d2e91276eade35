#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>
#include <termios.h>

class PseudoTerminal;

// The interrupt and quit characters typed into a sandboxed session, turned into signals for the
// shell's process group.
//
// Inside the sandbox the shell runs without job control, so every command stays in the shell's
// process group; the terminal view calls forwardInput() after writing the user's bytes to the
// shell, and the controller calls terminalResized() after each resize. Outside the sandbox
// both do nothing.
namespace SandboxTerminalSignals {

// The signals `bytes` stand for under `modes`: none when ISIG is off; otherwise SIGINT for
// each VINTR character and SIGQUIT for each VQUIT character (a disabled character, 0xFF,
// matches nothing), in the order of the bytes.
QList<int> signalsFor(const QByteArray& bytes, const ::termios& modes);

// Reads the terminal's current settings and sends the signals of `bytes` to the process group
// of `terminal`'s child. Nothing outside the sandbox, when the terminal does not run or when
// its settings cannot be read.
void forwardInput(const QByteArray& bytes, PseudoTerminal& terminal);

// The same for a bare descriptor and process id: the signals go to the group -shellPid with
// kill(). Nothing for a negative descriptor or a process id below 1. Prefer the form above,
// which never signals a group whose leader was already collected.
void forwardInput(const QByteArray& bytes, int terminalFileDescriptor, pid_t shellProcessIdentifier);

// Sends SIGWINCH to the process group of `terminal`'s child inside the sandbox, so the shell
// and whatever runs in its group redraw for the new size. Call it after every resize. Returns
// whether it was sent.
bool terminalResized(PseudoTerminal& terminal);

} // namespace SandboxTerminalSignals
