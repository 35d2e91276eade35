#include "Platform/ManualClock.h"
#include "Platform/Pty/PtyProcess.h"
#include "support/PtyDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

PseudoTerminal::LaunchOptions shellScript(const QString& script, const QStringList& extra = {})
{
    PseudoTerminal::LaunchOptions options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = QStringList{QStringLiteral("-c"), script} + extra;
    options.environment = PtyDriver::defaultEnvironment();
    return options;
}

QByteArray readProc(pid_t pid, const char* entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Texts as the kernel lists a process's arguments or environment.
QByteArray nulTerminated(std::initializer_list<const char*> texts)
{
    QByteArray bytes;
    for (const char* text : texts)
        bytes += QByteArray(text) + '\0';
    return bytes;
}

// Where a descriptor of a process points ("pipe:[1234]", "/dev/pts/3"), empty when closed.
QByteArray descriptorTarget(pid_t pid, const QString& fd)
{
    char target[PATH_MAX];
    const QByteArray link = QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

QStringList openDescriptors(pid_t pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
}

QString slaveName(int masterFd)
{
    char name[128];
    return ptsname_r(masterFd, name, sizeof name) == 0 ? QString::fromLocal8Bit(name) : QString();
}

// Waits (for real, as a process exit is a real event) until no process `pid` exists, not even
// as a zombie.
bool vanishes(pid_t pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Blocks and ignores signals for the duration of a test, to show the child starts clean.
class SignalStateChange {
public:
    SignalStateChange()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &m_oldMask);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGUSR2, &ignore, &m_oldAction);
    }
    ~SignalStateChange()
    {
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
        sigaction(SIGUSR2, &m_oldAction, nullptr);
    }

private:
    sigset_t m_oldMask;
    struct sigaction m_oldAction {};
};

} // namespace

TEST(PtyProcessLaunch, ChildGetsExactlyWhatWasAskedInItsOwnSessionOnTheTerminal)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pty folder-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const int leaked = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(leaked, 0);
    SignalStateChange signalState;

    PseudoTerminal::LaunchOptions options = shellScript(QStringLiteral("echo READY; read x"),
                                                        {QStringLiteral("dollar zero"), QStringLiteral("wïth space"), QString()});
    options.argv0 = QStringLiteral("-custom name");
    options.environment = {QStringLiteral("ONLY=this"), QStringLiteral("SPACED=a b"), QStringLiteral("EMPTY=")};
    options.workingDirectory = folder.path();
    PtyDriver driver;
    ASSERT_TRUE(driver.start(options));
    ::close(leaked);
    ASSERT_TRUE(driver.waitForOutput("READY"));
    const pid_t pid = driver.process().pid();
    ASSERT_GT(pid, 0);

    EXPECT_EQ(readProc(pid, "cmdline"), nulTerminated({"-custom name", "-c", "echo READY; read x", "dollar zero", "wïth space", ""}));
    EXPECT_EQ(readProc(pid, "environ"), nulTerminated({"ONLY=this", "SPACED=a b", "EMPTY="}));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), QFileInfo(folder.path()).canonicalFilePath());

    // Standard input, output and error are the terminal, and nothing else is open.
    const QString slave = slaveName(driver.process().masterFd());
    ASSERT_FALSE(slave.isEmpty());
    const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    EXPECT_EQ(fds, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    for (const QString& fd : fds)
        EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget(), slave);

    // Default dispositions and an empty mask, whatever this process had.
    const QByteArray status = readProc(pid, "status");
    EXPECT_TRUE(status.contains("SigBlk:\t0000000000000000")) << status.toStdString();
    EXPECT_TRUE(status.contains("SigIgn:\t0000000000000000")) << status.toStdString();

    // A session and process group of its own, led by the child, with the terminal as its
    // controlling terminal and the child's group in the foreground.
    const QList<QByteArray> stat = readProc(pid, "stat").split(')').value(1).trimmed().split(' ');
    ASSERT_GE(stat.size(), 6);
    struct stat slaveInfo {};
    ASSERT_EQ(::stat(slave.toLocal8Bit().constData(), &slaveInfo), 0);
    EXPECT_EQ(stat[2].toInt(), pid) << "process group";
    EXPECT_EQ(stat[3].toInt(), pid) << "session";
    EXPECT_EQ(stat[4].toULongLong(), slaveInfo.st_rdev) << "controlling terminal";
    EXPECT_EQ(stat[5].toInt(), pid) << "foreground group";
    EXPECT_EQ(::tcgetpgrp(driver.process().masterFd()), pid);
}

TEST(PtyProcessLaunch, ASecretIsReadOnceFromItsDescriptorAndIsInNoEnvironment)
{
    const int leaked = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(leaked, 0);
    const QByteArray secret = "0123456789abcdef0123456789abcdef";
    PseudoTerminal::LaunchOptions options =
        shellScript(QStringLiteral("echo READY; read x; cat <&3; echo \"[$?]\"; cat <&3; echo END"));
    options.secretForDescriptor = secret;
    PtyDriver driver;
    ASSERT_TRUE(driver.start(options));
    ::close(leaked);
    ASSERT_TRUE(driver.waitForOutput("READY"));
    const pid_t pid = driver.process().pid();

    // The terminal on 0, 1 and 2, the pipe on 3, and nothing else.
    EXPECT_EQ(openDescriptors(pid), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    const QByteArray pipe = descriptorTarget(pid, QStringLiteral("3"));
    EXPECT_TRUE(pipe.startsWith("pipe:")) << pipe.toStdString();
    // This process keeps neither end, so the child is the only reader and sees the end of the
    // file after the secret.
    for (const QString& fd : openDescriptors(::getpid()))
        EXPECT_NE(descriptorTarget(::getpid(), fd), pipe) << "descriptor " << fd.toStdString();
    EXPECT_FALSE(readProc(pid, "environ").contains(secret));
    EXPECT_FALSE(readProc(pid, "cmdline").contains(secret));

    // Read once: the second read finds the pipe empty and closed at once.
    driver.send("go\n");
    ASSERT_TRUE(driver.waitForOutput(secret + "[0]\r\nEND"));
    ASSERT_TRUE(driver.waitForExit());

    // A secret of the largest size arrives whole.
    PseudoTerminal::LaunchOptions largest = shellScript(QStringLiteral("wc -c <&3"));
    largest.secretForDescriptor = QByteArray(PseudoTerminal::secretSizeLimit, 'x');
    PtyDriver second;
    ASSERT_TRUE(second.start(largest));
    EXPECT_TRUE(second.waitForOutput(QByteArray::number(PseudoTerminal::secretSizeLimit) + "\r\n"));
    EXPECT_TRUE(second.waitForExit());
}

TEST(PtyProcessLaunch, StartFailuresAreReportedAndLeaveNothingRunning)
{
    const struct {
        const char* name;
        QString executable;
        QString workingDirectory;
        QByteArray secret;
    } cases[] = {
        {"missing program", QStringLiteral("/nonexistent/program"), QString(), {}},
        {"relative path", QStringLiteral("sh"), QString(), {}},
        {"not executable", QStringLiteral("/etc/passwd"), QString(), {}},
        {"missing folder", QStringLiteral("/bin/sh"), QStringLiteral("/nonexistent/folder"), {}},
        {"secret too large", QStringLiteral("/bin/sh"), QString(), QByteArray(PseudoTerminal::secretSizeLimit + 1, 'x')},
        {"missing program with a secret", QStringLiteral("/nonexistent/program"), QString(), "secret"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PtyProcess process;
        PseudoTerminal::LaunchOptions options;
        options.executable = row.executable;
        options.workingDirectory = row.workingDirectory;
        options.secretForDescriptor = row.secret;
        QString error;
        EXPECT_FALSE(process.start(options, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.masterFd(), -1);
        EXPECT_EQ(process.pid(), 0);
    }
}

TEST(PtyProcessLaunch, RefusesASecondStartWhileRunning)
{
    PtyDriver driver;
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("read x"))));
    QString error;
    EXPECT_FALSE(driver.process().start(shellScript(QStringLiteral("exit 0")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(driver.isRunning());
}

// One object runs every case in turn, so this also shows it can be started again after an exit.
TEST(PtyProcessExit, ReportsTheRawWaitStatusOnce)
{
    const struct {
        const char* script;
        bool signalled;
        int code; // exit code, or signal number when signalled
    } cases[] = {
        {"exit 0", false, 0},
        {"exit 3", false, 3},
        {"kill -TERM $$", true, SIGTERM},
    };
    PtyDriver driver;
    int exits = 0;
    QObject::connect(&driver.process(), &PseudoTerminal::exited, &driver, [&] { ++exits; });
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        exits = 0;
        ASSERT_TRUE(driver.start(shellScript(QString::fromLatin1(row.script))));
        ASSERT_TRUE(driver.waitForExit());
        const int status = *driver.exitStatus();
        if (row.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), row.code);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), row.code);
        }
        EXPECT_EQ(exits, 1);
        EXPECT_FALSE(driver.isRunning());
        EXPECT_EQ(driver.process().masterFd(), -1);
        EXPECT_FALSE(driver.process().signalProcessGroup(0));
    }
}

TEST(PtyProcessExit, OutputWrittenJustBeforeTheExitArrivesBeforeExited)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        PtyDriver driver;
        PseudoTerminal::LaunchOptions options;
        options.executable = QStringLiteral("/usr/bin/printf");
        options.arguments = {QStringLiteral("last line %d"), QString::number(round)};
        ASSERT_TRUE(driver.start(options));
        // The exit and the output are both waiting when the event loop next runs.
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(driver.process().pid()), &info, WEXITED | WNOWAIT), 0);
        ASSERT_TRUE(driver.waitForExit());
        EXPECT_EQ(driver.output(), "last line " + QByteArray::number(round));
    }

    // More than the terminal buffers, so the child is still writing while it is read.
    PtyDriver driver;
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x; printf END"))));
    ASSERT_TRUE(driver.waitForExit());
    EXPECT_EQ(driver.output(), QByteArray(300000, 'x') + "END");
}

TEST(PtyProcessExit, WithoutPidfdTheExitIsStillFoundAndTheOutputKept)
{
    PtyProcess::setPidfdDisabledForTesting(true);
    PtyDriver driver;
    const bool started = driver.start(shellScript(QStringLiteral("printf done; exit 5")));
    PtyProcess::setPidfdDisabledForTesting(false);
    ASSERT_TRUE(started);
    ASSERT_TRUE(driver.waitForExit());
    EXPECT_EQ(driver.output(), "done");
    ASSERT_TRUE(WIFEXITED(*driver.exitStatus()));
    EXPECT_EQ(WEXITSTATUS(*driver.exitStatus()), 5);
}

TEST(PtyProcessIo, LargeWritesArriveCompleteAndInOrder)
{
    QByteArray data;
    for (int line = 0; data.size() < 1024 * 1024; ++line)
        data += QByteArray::number(line).rightJustified(7, '0') + '\n';
    data.truncate(1024 * 1024);

    PtyDriver driver;
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("stty raw -echo -iexten; printf READY; exec head -c %1").arg(data.size()))));
    ASSERT_TRUE(driver.waitForOutput("READY"));
    driver.clearOutput();
    // Pieces of uneven sizes, queued at once: the terminal takes far less than this in one go.
    const qsizetype pieces[] = {1, 4095, 70000, 3, 65536};
    for (qsizetype offset = 0, i = 0; offset < data.size(); ++i) {
        const qsizetype size = pieces[i % std::size(pieces)];
        driver.send(data.mid(offset, size));
        offset += size;
    }
    EXPECT_GT(driver.process().pendingWriteBytes(), 0);
    ASSERT_TRUE(driver.waitForExit(30000));
    EXPECT_EQ(driver.output().size(), data.size());
    EXPECT_TRUE(driver.output() == data) << "the echoed bytes differ from those written";
}

TEST(PtyProcessIo, WritesWaitWhileAnotherWriterHoldsTheTerminal)
{
    // An upload streamed from another thread has the terminal to itself: a reply written
    // meanwhile (a focus report, say) must not land inside its bytes.
    PtyDriver driver;
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("stty raw -echo -iexten; printf READY; exec head -c 13"))));
    ASSERT_TRUE(driver.waitForOutput("READY"));
    driver.clearOutput();
    PtyProcess& pty = driver.process();
    pty.holdWrites();
    pty.holdWrites();
    driver.send("reply");
    ASSERT_EQ(::write(pty.masterFd(), "streamed", 8), 8); // the other writer
    pty.releaseWrites();
    EXPECT_EQ(pty.pendingWriteBytes(), 5) << "one hold is left";
    pty.releaseWrites();
    ASSERT_TRUE(driver.waitForExit());
    EXPECT_EQ(driver.output(), "streamedreply");
}

// The window size carries the text area's pixels too, which image tools divide by the grid to
// learn the cell size; a size the kernel's field cannot hold reads as 0 (not known).
TEST(PtyProcessIo, ResizeIsSeenByTheChildInCellsAndPixels)
{
    // Rows, columns, width and height in pixels, as TIOCGWINSZ gives them to the child.
    const QString windowSize = QStringLiteral(
        "python3 -c 'import fcntl, struct, termios; "
        "print(\"size %d %d %d %d\" % struct.unpack(\"HHHH\", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))'");
    PtyDriver driver;
    PseudoTerminal::LaunchOptions options = shellScript(windowSize + QStringLiteral("; read x; ") + windowSize
                                                        + QStringLiteral("; read x; ") + windowSize);
    options.columns = 100;
    options.rows = 30;
    options.pixelWidth = 800;
    options.pixelHeight = 510;
    ASSERT_TRUE(driver.start(options));
    ASSERT_TRUE(driver.waitForOutput("size 30 100 800 510\r\n"));
    driver.process().resize(120, 40, 960, 680);
    driver.sendLine("");
    ASSERT_TRUE(driver.waitForOutput("size 40 120 960 680\r\n"));
    driver.process().resize(121, 40, 70000, -1);
    driver.sendLine("");
    ASSERT_TRUE(driver.waitForOutput("size 40 121 0 0\r\n"));
}

TEST(PtyProcessIo, SignalsReachTheChildsProcessGroup)
{
    PtyDriver driver;
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("trap 'echo caught; exit 0' USR1; echo READY; while :; do sleep 0.1; done"))));
    ASSERT_TRUE(driver.waitForOutput("READY"));
    EXPECT_TRUE(driver.process().signalProcessGroup(SIGUSR1));
    ASSERT_TRUE(driver.waitForOutput("caught"));
    ASSERT_TRUE(driver.waitForExit());
}

TEST(PtyProcessTermination, HangUpEndsAnInteractiveShellThatIgnoresSigterm)
{
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty())
        GTEST_SKIP() << "zsh is not installed";
    ManualClock clock;
    PtyDriver driver(clock);
    ASSERT_TRUE(driver.start(zsh, {QStringLiteral("-f"), QStringLiteral("-i")}));
    driver.sendLine("echo MARK$((6*7))");
    ASSERT_TRUE(driver.waitForOutput("MARK42"));
    ::kill(driver.process().pid(), SIGTERM);
    driver.sendLine("echo ALIVE$((1+1))");
    ASSERT_TRUE(driver.waitForOutput("ALIVE2"));

    driver.process().terminate();
    ASSERT_TRUE(driver.waitForExit());
    const int status = *driver.exitStatus();
    EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST(PtyProcessTermination, AChildIgnoringHangUpIsKilledAfterTheGracePeriod)
{
    ManualClock clock;
    PtyDriver driver(clock);
    ASSERT_TRUE(driver.start(shellScript(QStringLiteral("trap '' HUP; echo READY; while read x; do echo got-$x; done"))));
    ASSERT_TRUE(driver.waitForOutput("READY"));

    driver.process().terminate();
    driver.sendLine("one"); // the SIGHUP was already dealt with when terminate() returned
    ASSERT_TRUE(driver.waitForOutput("got-one"));
    clock.advance(PtyProcess::defaultGracePeriod - 1ms);
    driver.sendLine("two");
    ASSERT_TRUE(driver.waitForOutput("got-two"));

    clock.advance(1ms);
    ASSERT_TRUE(driver.waitForExit());
    const int status = *driver.exitStatus();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(PtyProcessTermination, DestroyingARunningProcessLeavesNoZombie)
{
    const struct {
        const char* name;
        const char* script;
        bool pidfd;
    } cases[] = {
        {"ends on hang-up", "echo READY; read x", true},
        {"ignores hang-up", "trap '' HUP; echo READY; while :; do read x; done", true},
        {"ignores hang-up, no pidfd", "trap '' HUP; echo READY; while :; do read x; done", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PtyProcess::setPidfdDisabledForTesting(!row.pidfd);
        auto driver = std::make_unique<PtyDriver>();
        driver->process().setGracePeriod(100ms);
        const bool started = driver->start(shellScript(QString::fromLatin1(row.script)));
        PtyProcess::setPidfdDisabledForTesting(false);
        ASSERT_TRUE(started);
        ASSERT_TRUE(driver->waitForOutput("READY"));
        const pid_t pid = driver->process().pid();
        driver.reset();
        EXPECT_TRUE(vanishes(pid, 10000));
    }
}

TEST(PtyProcessIo, OutputIsReadWhileTheOwningThreadIsBusy)
{
    // 1 MiB and an exit, all while this thread does not run its event loop: the child can only
    // finish writing (and exit) if someone else drains the terminal meanwhile.
    PtyProcess process;
    QList<qsizetype> batches;
    QByteArray output;
    QObject::connect(&process, &PseudoTerminal::dataReceived, &process, [&](const QByteArray& bytes) {
        batches << bytes.size();
        output += bytes;
    });
    bool exited = false;
    QObject::connect(&process, &PseudoTerminal::exited, &process, [&] { exited = true; });
    ASSERT_TRUE(process.start(shellScript(QStringLiteral("stty raw -echo; head -c 1048576 /dev/zero | tr '\\0' x; printf END"))));
    // Waits (for real, a process exit being a real event) without running the event loop.
    QElapsedTimer timer;
    timer.start();
    siginfo_t info{};
    for (;;) {
        info = {};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOWAIT | WNOHANG), 0);
        if (info.si_pid != 0)
            break;
        ASSERT_LT(timer.elapsed(), 10000) << "the child could not write while this thread was busy";
        QThread::msleep(10);
    }
    while (!exited && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(exited);
    EXPECT_EQ(output, QByteArray(1048576, 'x') + "END");
    // Gathered while this thread was busy: a handful of full batches, not one per 4 KiB read.
    EXPECT_LE(batches.size(), 1048579 / PtyProcess::readBatchLimit + 2);
    for (const qsizetype size : batches)
        EXPECT_LE(size, PtyProcess::readBatchLimit);
}
