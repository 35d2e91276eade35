#pragma once

#include "Services/SandboxTerminalModes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class PseudoTerminal;

// Keeps a sandboxed session's pseudo-terminal in the mode its foreground needs (see
// SandboxTerminalModes), one per session controller.
//
// The controller reports the events below; after each the mode is worked out again and, when
// it differs from the one last applied, set at once with tcsetattr(TCSANOW). A failed set
// leaves the remembered mode as it was, so the next event tries again; no timer re-applies
// it. When the baseline could not be read at the shell's start, no mode is ever applied to
// that shell.
//
//   shellStarted()         all flags false, baseline read, cooked remembered, nothing applied
//   localPromptReported()  at a prompt, no remote client
//   commandSubmitted()     not at a prompt; a remote client when the line launches one
//   fullScreenChanged()    the alternate screen was entered or left
//   outputArrived()        while not at a prompt, at most once every probeInterval, asks
//                          whether an ssh-like client runs in the foreground
//
// Outside the sandbox every call does nothing. Main thread only.
class SandboxLineDiscipline {
public:
    // Whether an ssh-like client runs in the terminal's foreground.
    using RemoteClientProbe = std::function<bool()>;

    static constexpr std::chrono::milliseconds probeInterval{300};

    // `terminal` and `clock` must outlive this object.
    explicit SandboxLineDiscipline(PseudoTerminal& terminal);
    SandboxLineDiscipline(PseudoTerminal& terminal, Clock& clock);

    void shellStarted();
    void localPromptReported();
    void commandSubmitted(const QString& commandLine);
    void fullScreenChanged(bool isFullScreen);
    // Call for every output batch. `probe` is not asked while the terminal does not run (there
    // is no client then).
    void outputArrived(const RemoteClientProbe& probe);

    const SandboxTerminalModes& modes() const { return m_modes; }
    // The mode last set with success; absent before the first shell started.
    std::optional<SandboxTerminalModes::Mode> appliedMode() const { return m_appliedMode; }
    // The terminal's settings read right after the shell started.
    const std::optional<::termios>& cookedBaseline() const { return m_cookedBaseline; }

private:
    void apply();

    PseudoTerminal& m_terminal;
    Clock& m_clock;
    SandboxTerminalModes m_modes;
    std::optional<::termios> m_cookedBaseline;
    std::optional<SandboxTerminalModes::Mode> m_appliedMode;
    std::optional<qint64> m_lastProbeAt; // monotonic milliseconds; absent: never probed
};
