#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"
#include "Services/SandboxLineDiscipline.h"
#include "Services/SandboxTerminalModes.h"
#include "Services/SandboxTerminalSignals.h"
#include "support/PtyDriver.h"
#include "support/ScopedSandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Mode = SandboxTerminalModes::Mode;
using namespace std::chrono_literals;

namespace {

// ---- Modes ---------------------------------------------------------------------------------

TEST(SandboxTerminalModesTest, ModeFollowsTheForeground)
{
    const struct {
        bool atPrompt, fullScreen, remoteClient;
        Mode mode;
    } cases[] = {
        {false, false, false, Mode::Cooked},  {true, false, false, Mode::LineEditor}, {true, true, false, Mode::Raw},
        {true, false, true, Mode::Raw},       {false, true, false, Mode::Raw},        {false, false, true, Mode::Raw},
    };
    for (const auto& row : cases) {
        const SandboxTerminalModes modes{row.atPrompt, row.fullScreen, row.remoteClient};
        EXPECT_EQ(modes.mode(), row.mode) << row.atPrompt << row.fullScreen << row.remoteClient;
    }
}

TEST(SandboxTerminalModesTest, DerivesEachModeFromTheBaseline)
{
    termios baseline {};
    baseline.c_iflag = ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUTF8 | BRKINT;
    baseline.c_oflag = OPOST | ONLCR;
    baseline.c_cflag = CS8 | CREAD | HUPCL;
    baseline.c_lflag = ECHOE | ECHOK | ECHO | ECHONL | ISIG | ICANON | IEXTEN | ECHOCTL;
    baseline.c_cc[VMIN] = 5;
    baseline.c_cc[VTIME] = 7;
    baseline.c_cc[VINTR] = 3;
    cfsetospeed(&baseline, B38400);

    const termios cooked = SandboxTerminalModes::termios(Mode::Cooked, baseline);
    EXPECT_EQ(std::memcmp(&cooked, &baseline, sizeof baseline), 0);

    const termios editor = SandboxTerminalModes::termios(Mode::LineEditor, baseline);
    EXPECT_EQ(editor.c_lflag, baseline.c_lflag & ~tcflag_t(ECHO | ECHONL | ICANON));
    EXPECT_EQ(editor.c_iflag, baseline.c_iflag);
    EXPECT_EQ(editor.c_oflag, baseline.c_oflag);
    EXPECT_EQ(editor.c_cc[VMIN], 1);
    EXPECT_EQ(editor.c_cc[VTIME], 0);

    const termios raw = SandboxTerminalModes::termios(Mode::Raw, baseline);
    EXPECT_EQ(raw.c_lflag, tcflag_t(ECHOCTL));
    EXPECT_EQ(raw.c_oflag, tcflag_t(ONLCR));
    EXPECT_EQ(raw.c_iflag, tcflag_t(IUTF8 | BRKINT | IGNPAR));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    for (const termios& derived : {editor, raw}) {
        EXPECT_EQ(derived.c_cflag, baseline.c_cflag);
        EXPECT_EQ(cfgetispeed(&derived), cfgetispeed(&baseline));
        EXPECT_EQ(cfgetospeed(&derived), cfgetospeed(&baseline));
        EXPECT_EQ(derived.c_cc[VINTR], 3);
    }
}

TEST(SandboxTerminalModesTest, RecognisesCommandsThatLaunchARemoteClient)
{
    const struct {
        const char* line;
        bool launches;
    } cases[] = {
        {"ssh host", true},
        {"  /usr/bin/ssh -p 22 me@host", true},
        {"env TERM=xterm ssh host", true},
        {"command mosh host", true},
        {"AUTOSSH_PORT=0 autossh -M 0 host", true},
        {"LANG=C env command ssh", true},
        {"ssh", true},
        {"sshfs host:/ /mnt", false},
        {"git push ssh", false},
        {"echo ssh", false},
        {"./myssh host", false},
        {"", false},
        {"  ", false},
        {"A=1 B=2", false},
        {"env", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(SandboxTerminalModes::launchesRemoteClient(QString::fromLatin1(row.line)), row.launches) << row.line;
}

// ---- Signals -------------------------------------------------------------------------------

termios signalModes(bool isig, cc_t interrupt = 0x03, cc_t quit = 0x1C)
{
    termios modes {};
    modes.c_lflag = isig ? ISIG : 0;
    modes.c_cc[VINTR] = interrupt;
    modes.c_cc[VQUIT] = quit;
    return modes;
}

TEST(SandboxTerminalSignalsTest, MapsInterruptAndQuitCharactersInOrder)
{
    const struct {
        const char* what;
        QByteArray bytes;
        termios modes;
        QList<int> expected;
    } cases[] = {
        {"Ctrl-C", "\x03", signalModes(true), {SIGINT}},
        {"Ctrl-\\", "\x1c", signalModes(true), {SIGQUIT}},
        {"several, in order", "a\x03" "b\x1c\x03", signalModes(true), {SIGINT, SIGQUIT, SIGINT}},
        {"plain text", "ls -l\r", signalModes(true), {}},
        {"ISIG off", "\x03\x1c", signalModes(false), {}},
        {"other characters chosen", "\x03\x07\x1c\x1a", signalModes(true, 0x07, 0x1a), {SIGINT, SIGQUIT}},
        {"disabled characters", QByteArray("\xff\x03", 2), signalModes(true, 0xFF, 0xFF), {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(SandboxTerminalSignals::signalsFor(row.bytes, row.modes), row.expected) << row.what;
}

// A pseudo-terminal pair whose settings a test can change, behind a fake process.
class FakeTerminalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0);
        m_terminal.setMasterFd(m_master);
        ASSERT_TRUE(m_terminal.start({}));
    }
    void TearDown() override
    {
        ::close(m_master);
        ::close(m_slave);
    }

    void setIsig(bool on)
    {
        termios modes {};
        ASSERT_EQ(::tcgetattr(m_master, &modes), 0);
        modes.c_lflag = on ? (modes.c_lflag | ISIG) : (modes.c_lflag & ~tcflag_t(ISIG));
        ASSERT_EQ(::tcsetattr(m_master, TCSANOW, &modes), 0);
    }

    termios current() const
    {
        termios modes {};
        EXPECT_EQ(::tcgetattr(m_master, &modes), 0);
        return modes;
    }

    int m_master = -1;
    int m_slave = -1;
    FakePseudoTerminal m_terminal;
};

using SandboxSignalForwardingTest = FakeTerminalFixture;

TEST_F(SandboxSignalForwardingTest, FollowsTheTerminalsCurrentSettings)
{
    const ScopedSandbox sandbox;
    SandboxTerminalSignals::forwardInput("\x03", m_terminal);
    setIsig(false); // a raw program: every byte is its own
    SandboxTerminalSignals::forwardInput("\x03\x1c", m_terminal);
    setIsig(true);
    SandboxTerminalSignals::forwardInput("x\x1c", m_terminal);
    EXPECT_EQ(m_terminal.groupSignals(), (QList<int>{SIGINT, SIGQUIT}));
}

TEST_F(SandboxSignalForwardingTest, SendsNothingOutsideTheSandboxOrWithoutATerminal)
{
    {
        const ScopedSandbox outside(false);
        SandboxTerminalSignals::forwardInput("\x03", m_terminal);
        EXPECT_FALSE(SandboxTerminalSignals::terminalResized(m_terminal));
    }
    const ScopedSandbox sandbox;
    m_terminal.setMasterFd(-1);
    SandboxTerminalSignals::forwardInput("\x03", m_terminal);
    int notATerminal[2];
    ASSERT_EQ(::pipe(notATerminal), 0);
    m_terminal.setMasterFd(notATerminal[0]);
    SandboxTerminalSignals::forwardInput("\x03", m_terminal);
    ::close(notATerminal[0]);
    ::close(notATerminal[1]);
    EXPECT_TRUE(m_terminal.groupSignals().isEmpty());

    EXPECT_TRUE(SandboxTerminalSignals::terminalResized(m_terminal));
    EXPECT_EQ(m_terminal.groupSignals(), QList<int>{SIGWINCH});
}

int terminatingSignal(const PtyDriver& driver)
{
    const int status = driver.exitStatus().value_or(0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A real program on a real terminal: the forwarded character reaches its process group as a
// signal although the byte itself was never written to the terminal.
TEST(SandboxSignalDeliveryTest, TypedCharactersSignalTheForegroundGroup)
{
    const ScopedSandbox sandbox;
    const struct {
        const char* what;
        QByteArray bytes;
        int signal;
    } cases[] = {{"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        PtyDriver program;
        ASSERT_TRUE(program.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
        SandboxTerminalSignals::forwardInput(row.bytes, program.process());
        ASSERT_TRUE(program.waitForExit());
        EXPECT_EQ(terminatingSignal(program), row.signal);
    }

    // The bare descriptor and process id reach the same group.
    PtyDriver program;
    ASSERT_TRUE(program.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    SandboxTerminalSignals::forwardInput("\x03", program.process().masterFd(), program.process().pid());
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(terminatingSignal(program), SIGINT);
}

TEST(SandboxSignalDeliveryTest, ForwardsNothingOutsideTheSandbox)
{
    PtyDriver program;
    ASSERT_TRUE(program.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    {
        const ScopedSandbox outside(false);
        SandboxTerminalSignals::forwardInput("\x03", program.process());
        SandboxTerminalSignals::forwardInput("\x03", program.process().masterFd(), program.process().pid());
    }
    // Had the interrupt gone out, it would have ended the program before this quit (pending
    // signals are delivered lowest number first).
    const ScopedSandbox sandbox;
    SandboxTerminalSignals::forwardInput("\x1c", program.process());
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(terminatingSignal(program), SIGQUIT);
}

TEST(SandboxSignalDeliveryTest, ResizeSignalsTheShellsGroup)
{
    const ScopedSandbox sandbox;
    PtyDriver shell;
    ASSERT_TRUE(shell.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("trap 'echo resized' WINCH; echo ready; "
                                                                   "while :; do sleep 0.05; done")}));
    ASSERT_TRUE(shell.waitForOutput("ready"));
    EXPECT_TRUE(SandboxTerminalSignals::terminalResized(shell.process()));
    EXPECT_TRUE(shell.waitForOutput("resized"));
}

// ---- Line discipline -----------------------------------------------------------------------

using SandboxLineDisciplineTest = FakeTerminalFixture;

TEST_F(SandboxLineDisciplineTest, FollowsTheForegroundProgram)
{
    const ScopedSandbox sandbox;
    ManualClock clock;
    SandboxLineDiscipline discipline(m_terminal, clock);
    discipline.shellStarted();
    ASSERT_TRUE(discipline.cookedBaseline());
    const termios baseline = *discipline.cookedBaseline();
    ASSERT_NE(baseline.c_lflag & ICANON, 0u);
    EXPECT_EQ(discipline.appliedMode(), Mode::Cooked);

    bool clientRuns = false;
    const auto probe = [&] { return clientRuns; };
    const struct {
        const char* what;
        std::function<void()> event;
        Mode mode;
    } steps[] = {
        {"prompt", [&] { discipline.localPromptReported(); }, Mode::LineEditor},
        {"ls", [&] { discipline.commandSubmitted(QStringLiteral("ls -l")); }, Mode::Cooked},
        {"prompt again", [&] { discipline.localPromptReported(); }, Mode::LineEditor},
        {"vim", [&] { discipline.commandSubmitted(QStringLiteral("vim notes")); }, Mode::Cooked},
        {"vim's screen", [&] { discipline.fullScreenChanged(true); }, Mode::Raw},
        {"vim's screen left", [&] { discipline.fullScreenChanged(false); }, Mode::Cooked},
        {"prompt after vim", [&] { discipline.localPromptReported(); }, Mode::LineEditor},
        {"ssh", [&] { discipline.commandSubmitted(QStringLiteral("env TERM=xterm ssh host")); }, Mode::Raw},
        {"top on the remote host", [&] { discipline.fullScreenChanged(true); }, Mode::Raw},
        {"top quit, ssh still runs", [&] { discipline.fullScreenChanged(false); }, Mode::Raw},
        {"back at the local prompt", [&] { discipline.localPromptReported(); }, Mode::LineEditor},
        {"a client started by a script", [&] {
             discipline.commandSubmitted(QStringLiteral("./connect.sh"));
             clientRuns = true;
             discipline.outputArrived(probe);
         }, Mode::Raw},
        {"the client ended", [&] {
             clientRuns = false;
             clock.advance(301ms);
             discipline.outputArrived(probe);
         }, Mode::Cooked},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.event();
        EXPECT_EQ(discipline.appliedMode(), step.mode);
        const termios expected = SandboxTerminalModes::termios(step.mode, baseline);
        const termios live = current();
        EXPECT_EQ(live.c_lflag, expected.c_lflag);
        EXPECT_EQ(live.c_iflag, expected.c_iflag);
        EXPECT_EQ(live.c_oflag, expected.c_oflag);
        EXPECT_EQ(live.c_cc[VMIN], expected.c_cc[VMIN]);
    }
}

TEST_F(SandboxLineDisciplineTest, ProbesForAClientAtMostEveryThreeTenthsOfASecond)
{
    const ScopedSandbox sandbox;
    ManualClock clock;
    SandboxLineDiscipline discipline(m_terminal, clock);
    discipline.shellStarted();
    int probes = 0;
    const auto probe = [&] {
        ++probes;
        return true;
    };

    discipline.localPromptReported();
    discipline.outputArrived(probe);
    EXPECT_EQ(probes, 0); // never at a prompt

    discipline.commandSubmitted(QStringLiteral("make"));
    discipline.outputArrived(probe);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(discipline.appliedMode(), Mode::Raw);
    clock.advance(300ms);
    discipline.outputArrived(probe);
    EXPECT_EQ(probes, 1); // not strictly more than 0.3 s yet
    clock.advance(1ms);
    discipline.outputArrived(probe);
    EXPECT_EQ(probes, 2);

    // No process, no client, and the probe is not asked.
    clock.advance(1s);
    m_terminal.playExit(0);
    discipline.outputArrived(probe);
    EXPECT_EQ(probes, 2);
    EXPECT_FALSE(discipline.modes().hasRemoteClient);
}

TEST_F(SandboxLineDisciplineTest, RetriesAFailedChangeAtTheNextEvent)
{
    const ScopedSandbox sandbox;
    SandboxLineDiscipline discipline(m_terminal);
    discipline.shellStarted();
    int notATerminal[2];
    ASSERT_EQ(::pipe(notATerminal), 0);
    m_terminal.setMasterFd(notATerminal[0]);
    discipline.localPromptReported();
    EXPECT_EQ(discipline.appliedMode(), Mode::Cooked);

    m_terminal.setMasterFd(m_master);
    discipline.fullScreenChanged(false); // no change of the flags, but the mode is still due
    EXPECT_EQ(discipline.appliedMode(), Mode::LineEditor);
    EXPECT_EQ(current().c_lflag & ICANON, 0u);
    ::close(notATerminal[0]);
    ::close(notATerminal[1]);
}

TEST_F(SandboxLineDisciplineTest, NeverChangesATerminalWithoutABaselineOrOutsideTheSandbox)
{
    const termios before = current();
    {
        const ScopedSandbox outside(false);
        SandboxLineDiscipline discipline(m_terminal);
        discipline.shellStarted();
        discipline.localPromptReported();
        discipline.commandSubmitted(QStringLiteral("ssh host"));
        EXPECT_FALSE(discipline.appliedMode());
        EXPECT_FALSE(discipline.cookedBaseline());
        const termios after = current();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }

    const ScopedSandbox sandbox;
    SandboxLineDiscipline discipline(m_terminal);
    int notATerminal[2];
    ASSERT_EQ(::pipe(notATerminal), 0);
    m_terminal.setMasterFd(notATerminal[0]);
    discipline.shellStarted(); // the baseline cannot be read
    m_terminal.setMasterFd(m_master);
    discipline.localPromptReported();
    discipline.commandSubmitted(QStringLiteral("ssh host"));
    EXPECT_FALSE(discipline.cookedBaseline());
    EXPECT_EQ(discipline.appliedMode(), Mode::Cooked);
    const termios after = current();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    ::close(notATerminal[0]);
    ::close(notATerminal[1]);
}

TEST(SandboxLineDisciplineRestartTest, StartsAfreshWithEveryShell)
{
    const ScopedSandbox sandbox;
    PtyDriver shell;
    SandboxLineDiscipline discipline(shell.process());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(shell.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
        discipline.shellStarted();
        EXPECT_EQ(discipline.modes(), SandboxTerminalModes{});
        EXPECT_EQ(discipline.appliedMode(), Mode::Cooked);
        // The baseline is the new terminal's, not the raw mode the last shell was left in.
        ASSERT_TRUE(discipline.cookedBaseline());
        EXPECT_NE(discipline.cookedBaseline()->c_lflag & ICANON, 0u);
        discipline.commandSubmitted(QStringLiteral("ssh host"));
        termios live {};
        ASSERT_EQ(::tcgetattr(shell.process().masterFd(), &live), 0);
        EXPECT_EQ(live.c_lflag & (ICANON | ISIG), 0u);
        shell.process().terminate();
        ASSERT_TRUE(shell.waitForExit());
    }
}

} // namespace
