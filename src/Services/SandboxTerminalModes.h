#pragma once

#include <QString>

#include <termios.h>

// What a session's controller knows about the foreground of its terminal inside the sandbox,
// and the line discipline that follows from it.
//
// There the shell runs without job control, so the application itself keeps the
// pseudo-terminal in the state the foreground program needs:
//
//   raw         a full-screen program or an ssh-like client: every byte reaches the program
//               (no echo, no line editing, no signals from the kernel, no output processing)
//   lineEditor  the shell's prompt: zsh's line editor reads key by key and echoes itself, but
//               the kernel still turns the interrupt and quit characters into signals
//   cooked      any other command: the settings the terminal had when the shell started
//
// Every mode is derived from that first reading (the cooked baseline).
struct SandboxTerminalModes {
    enum class Mode { Cooked, LineEditor, Raw };

    bool isAtPrompt = false;      // the local shell shows its prompt
    bool isFullScreen = false;    // a program uses the alternate screen
    bool hasRemoteClient = false; // the foreground program is an ssh-like client

    // raw for a full-screen program or a remote client, else lineEditor at a prompt, else
    // cooked.
    Mode mode() const;

    // The settings of `mode`, derived from `cooked`; control flags and speeds always come from
    // the baseline.
    static ::termios termios(Mode mode, const ::termios& cooked);

    // Whether `commandLine` starts an ssh, mosh or autossh client, looking past leading
    // variable assignments and the words "env" and "command".
    static bool launchesRemoteClient(const QString& commandLine);

    friend bool operator==(const SandboxTerminalModes&, const SandboxTerminalModes&) = default;
};
