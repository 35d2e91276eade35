/*
 * Follows a sandboxed session's events and sets the pseudo-terminal's line settings to match. The
 * event methods change flags in m_modes, and apply() turns the flags into a mode and writes it
 * when it differs from the last one set. shellStarted() has to run first, because later modes are
 * built from the settings it reads.
 */
#include "Services/SandboxLineDiscipline.h"

#include "Platform/Clock.h"
#include "Platform/Pty/PseudoTerminal.h"
#include "Services/SandboxFolderAccess.h"

SandboxLineDiscipline::SandboxLineDiscipline(PseudoTerminal& terminal)
    : SandboxLineDiscipline(terminal, Clock::system())
{
}

SandboxLineDiscipline::SandboxLineDiscipline(PseudoTerminal& terminal, Clock& clock)
    : m_terminal(terminal)
    , m_clock(clock)
{
}

void SandboxLineDiscipline::shellStarted()
{
    if (!SandboxFolderAccess::isSandboxed())
        return;
    m_modes = {};
    m_appliedMode = SandboxTerminalModes::Mode::Cooked;
    // Dropped before the read, so that a failed read cannot leave the previous shell's settings as
    // the baseline for this one.
    m_cookedBaseline.reset();
    ::termios baseline {};
    const int fd = m_terminal.masterFd();
    if (fd >= 0 && ::tcgetattr(fd, &baseline) == 0)
        m_cookedBaseline = baseline;
}

void SandboxLineDiscipline::localPromptReported()
{
    if (!SandboxFolderAccess::isSandboxed())
        return;
    m_modes.isAtPrompt = true;
    m_modes.hasRemoteClient = false;
    apply();
}

void SandboxLineDiscipline::commandSubmitted(const QString& commandLine)
{
    if (!SandboxFolderAccess::isSandboxed())
        return;
    m_modes.isAtPrompt = false;
    m_modes.hasRemoteClient = SandboxTerminalModes::launchesRemoteClient(commandLine);
    apply();
}

void SandboxLineDiscipline::fullScreenChanged(bool isFullScreen)
{
    if (!SandboxFolderAccess::isSandboxed())
        return;
    m_modes.isFullScreen = isFullScreen;
    apply();
}

void SandboxLineDiscipline::outputArrived(const RemoteClientProbe& probe)
{
    if (!SandboxFolderAccess::isSandboxed() || m_modes.isAtPrompt)
        return;
    const qint64 now = m_clock.monotonicMilliseconds();
    // The limit is inclusive: after a probe at 1000 ms, output at 1300 ms is skipped and output at
    // 1301 ms probes again.
    if (m_lastProbeAt && now - *m_lastProbeAt <= probeInterval.count())
        return;
    m_lastProbeAt = now;
    const bool found = m_terminal.isRunning() && probe && probe();
    if (found == m_modes.hasRemoteClient)
        return;
    // This can overrule the guess commandSubmitted() made from the command line, in either
    // direction.
    m_modes.hasRemoteClient = found;
    apply();
}

void SandboxLineDiscipline::apply()
{
    const SandboxTerminalModes::Mode desired = m_modes.mode();
    if (m_appliedMode == desired)
        return;
    const int fd = m_terminal.masterFd();
    if (fd < 0 || !m_cookedBaseline)
        return;
    const ::termios settings = SandboxTerminalModes::termios(desired, *m_cookedBaseline);
    if (::tcsetattr(fd, TCSANOW, &settings) == 0)
        m_appliedMode = desired;
}
