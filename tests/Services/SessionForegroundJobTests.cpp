#include "Platform/ProcessTable.h"
#include "Services/SessionForegroundJob.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits up to five seconds for `condition`, looking every few milliseconds.
bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// A pseudo-terminal with a stand-in "shell": a child process that does nothing but wait.
// The children only make async-signal-safe calls between fork and exec or _exit.
class PtyFixture {
public:
    PtyFixture()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slaveName = QByteArray(::ptsname(m_master));
        int go[2];
        int report[2];
        if (::pipe(go) == 0 && ::pipe(report) == 0) {
            m_go = go[1];
            m_goRead = go[0];
            m_report = report[0];
            m_reportWrite = report[1];
        }
    }

    ~PtyFixture()
    {
        for (const pid_t pid : m_jobs)
            ::kill(pid, SIGKILL);
        if (m_shell > 0) {
            ::kill(m_shell, SIGKILL);
            ::waitpid(m_shell, nullptr, 0);
        }
        for (const int fd : {m_master, m_go, m_goRead, m_report, m_reportWrite})
            if (fd >= 0)
                ::close(fd);
    }

    bool isReady() const { return !m_slaveName.isEmpty() && m_go >= 0; }
    int master() const { return m_master; }
    pid_t shell() const { return m_shell; }

    // Starts the shell as the session leader with the terminal as its controlling terminal. Each
    // byte written to it later makes it start `program` as a foreground job of its own.
    void startShellWithJobControl(const QByteArray& program)
    {
        m_program = program;
        const char* argv[] = {m_program.constData(), "100", nullptr};
        const char* slave = m_slaveName.constData();
        m_shell = ::fork();
        if (m_shell != 0)
            return;
        ::setsid();
        const int tty = ::open(slave, O_RDWR);
        ::ioctl(tty, TIOCSCTTY, 0);
        char byte;
        while (::read(m_goRead, &byte, 1) == 1) {
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                ::signal(SIGTTOU, SIG_IGN);
                ::tcsetpgrp(tty, ::getpid());
                ::signal(SIGTTOU, SIG_DFL);
                ::execv(argv[0], const_cast<char* const*>(argv));
                ::_exit(127);
            }
            if (::write(m_reportWrite, &job, sizeof job) != sizeof job)
                ::_exit(1);
        }
        ::_exit(0);
    }

    pid_t startJob()
    {
        const char byte = 'x';
        pid_t job = 0;
        if (::write(m_go, &byte, 1) != 1 || ::read(m_report, &job, sizeof job) != sizeof job)
            return 0;
        m_jobs.append(job);
        return job;
    }

    // Starts the shell in a process group of its own, without a controlling terminal (as in the
    // sandbox), running two copies of `program` that stay in its group. Returns their ids.
    QList<pid_t> startShellWithoutJobControl(const QByteArray& program)
    {
        m_program = program;
        const char* argv[] = {m_program.constData(), "100", nullptr};
        m_shell = ::fork();
        if (m_shell == 0) {
            ::setpgid(0, 0);
            for (int i = 0; i < 2; ++i) {
                const pid_t member = ::fork();
                if (member == 0) {
                    ::execv(argv[0], const_cast<char* const*>(argv));
                    ::_exit(127);
                }
                if (::write(m_reportWrite, &member, sizeof member) != sizeof member)
                    ::_exit(1);
            }
            for (;;)
                ::pause();
        }
        for (int i = 0; i < 2; ++i) {
            pid_t member = 0;
            if (::read(m_report, &member, sizeof member) == sizeof member)
                m_jobs.append(member);
        }
        return m_jobs;
    }

private:
    int m_master = -1;
    QByteArray m_slaveName;
    QByteArray m_program;
    int m_go = -1;
    int m_goRead = -1;
    int m_report = -1;
    int m_reportWrite = -1;
    pid_t m_shell = 0;
    QList<pid_t> m_jobs;
};

QByteArray sleepProgram()
{
    return QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("sleep")));
}

} // namespace

TEST(SessionForegroundJob, DisplayNamesAreShortAndNeverEmpty)
{
    const QString forty = QStringLiteral("a_process_name_of_exactly_forty_chars_xy");
    ASSERT_EQ(forty.size(), 40);
    const struct {
        std::optional<QString> name;
        QString shown;
    } cases[] = {
        {QStringLiteral("vim"), QStringLiteral("vim")},
        {QStringLiteral(" \tvim\n"), QStringLiteral("vim")},
        {QString(32, QLatin1Char('n')), QString(32, QLatin1Char('n'))},
        {QString(33, QLatin1Char('n')), QString(31, QLatin1Char('n')) + QChar(0x2026)},
        {forty, forty.left(31) + QChar(0x2026)},
        {QStringLiteral("  \n"), QStringLiteral("a command")},
        {std::nullopt, QStringLiteral("a command")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionForegroundJob::displayName(c.name), c.shown) << c.name.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(SessionForegroundJob::displayName(pid_t(-1)), QStringLiteral("a command"));
}

TEST(SessionForegroundJob, FindsTheForegroundJobOfARealTerminal)
{
    QTemporaryDir dir;
    const QString longName = dir.filePath(QStringLiteral("a_process_name_of_exactly_forty_chars_xy"));
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(sleepProgram()), longName));

    const struct {
        QByteArray program;
        QString processName;
        QString shown;
    } cases[] = {
        {sleepProgram(), QStringLiteral("sleep"), QStringLiteral("sleep")},
        {QFile::encodeName(longName), QStringLiteral("a_process_name_of_exactly_forty_chars_xy"),
         QStringLiteral("a_process_name_of_exactly_forty") + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        PtyFixture pty;
        ASSERT_TRUE(pty.isReady());
        pty.startShellWithJobControl(c.program);

        // At its prompt the shell is the foreground: no job.
        ASSERT_TRUE(eventually([&] { return ::tcgetpgrp(pty.master()) == pty.shell(); }));
        EXPECT_EQ(SessionForegroundJob::resolve(pty.master(), pty.shell(), false), std::nullopt);

        const pid_t job = pty.startJob();
        ASSERT_GT(job, 0);
        ASSERT_TRUE(eventually([&] {
            return ::tcgetpgrp(pty.master()) == job && SessionForegroundJob::processName(job) == c.processName;
        }));
        for (const bool sandboxed : {false, true})
            EXPECT_EQ(SessionForegroundJob::resolve(pty.master(), pty.shell(), sandboxed), (SessionForegroundJob{job, c.shown}));
    }
    EXPECT_EQ(SessionForegroundJob::resolve(-1, 1, true), std::nullopt);
}

TEST(SessionForegroundJob, WithoutAForegroundGroupTheSandboxTakesTheShellsLowestMember)
{
    PtyFixture pty;
    ASSERT_TRUE(pty.isReady());
    const QList<pid_t> members = pty.startShellWithoutJobControl(sleepProgram());
    ASSERT_EQ(members.size(), 2);
    const pid_t lowest = std::min(members.at(0), members.at(1));
    ASSERT_TRUE(eventually([&] {
        return ProcessTable::members(pty.shell()).size() == 3 && SessionForegroundJob::processName(lowest) == QStringLiteral("sleep");
    }));
    QList<pid_t> group{pty.shell(), members.at(0), members.at(1)};
    std::sort(group.begin(), group.end());
    EXPECT_EQ(ProcessTable::members(pty.shell()), group);

    // Nobody made the terminal a controlling terminal, so it has no foreground group.
    ASSERT_EQ(::tcgetpgrp(pty.master()), 0);
    EXPECT_EQ(SessionForegroundJob::resolve(pty.master(), pty.shell(), true), (SessionForegroundJob{lowest, QStringLiteral("sleep")}));
    EXPECT_EQ(SessionForegroundJob::resolve(pty.master(), pty.shell(), false), std::nullopt);
    EXPECT_TRUE(ProcessTable::members(0).isEmpty());
}
