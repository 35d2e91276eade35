#include "Platform/ManualClock.h"
#include "Platform/ProcessHandle.h"
#include "Services/Remote/PTYDataWriter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose far side passes bytes unchanged, standing in for the terminal of an
// ssh client; the test reads what the writer wrote from the far side.
class RawPty {
public:
    RawPty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        ::tcgetattr(m_slave, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(m_slave, TCSANOW, &modes);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~RawPty()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }

    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    int master() const { return m_master; }
    void closeSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Reads until `ms` milliseconds pass without data or `limit` bytes arrived.
    QByteArray readAvailable(int ms = 50, qsizetype limit = 1 << 30)
    {
        QByteArray bytes;
        char buffer[65536];
        pollfd readable{m_slave, POLLIN, 0};
        while (bytes.size() < limit && ::poll(&readable, 1, ms) > 0) {
            const ssize_t n = ::read(m_slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        return bytes;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

struct Reports {
    std::mutex lock;
    QList<qint64> progress;
    std::optional<bool> completion;
    int completions = 0;

    PTYDataWriter::Progress onProgress()
    {
        return [this](qint64 written) {
            const std::lock_guard guard(lock);
            progress.append(written);
        };
    }
    PTYDataWriter::Completion onCompletion()
    {
        return [this](bool success) {
            const std::lock_guard guard(lock);
            completion = success;
            ++completions;
        };
    }
    std::optional<bool> result()
    {
        const std::lock_guard guard(lock);
        return completion;
    }
};

// Waits (spinning, not timing anything) until the writer has completed.
std::optional<bool> awaitCompletion(Reports& reports, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!reports.result() && !deadline.hasExpired())
        QThread::msleep(2);
    return reports.result();
}

// A terminal with a session of its own, as the local shell keeps it while ssh runs: a session
// leader standing in for the shell and a job in the foreground standing in for the ssh client,
// both started by the test and neither reading the terminal. The test counts what waits unread
// in the terminal through a descriptor of its own.
class JobTerminal {
public:
    JobTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char path[PATH_MAX];
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
            || ::ptsname_r(m_master, path, sizeof path) != 0 || ::pipe2(m_control, O_CLOEXEC) != 0
            || ::pipe2(m_report, O_CLOEXEC) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_observer = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        termios modes{};
        ::tcgetattr(m_observer, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(m_observer, TCSANOW, &modes);
        m_leader = ::fork();
        if (m_leader == 0)
            runLeader(path, m_control[0], m_report[1]);
        if (m_leader < 0 || ::read(m_report[0], &m_job, sizeof m_job) != sizeof m_job)
            m_job = 0;
    }

    ~JobTerminal()
    {
        if (m_job > 0)
            ::kill(m_job, SIGKILL);
        if (m_leader > 0) {
            [[maybe_unused]] const ssize_t written = ::write(m_control[1], "q", 1);
            ::waitpid(m_leader, nullptr, 0);
        }
        for (const int fd : {m_master, m_observer, m_control[0], m_control[1], m_report[0], m_report[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool isValid() const { return m_observer >= 0 && m_job > 0; }
    int master() const { return m_master; }
    int observer() const { return m_observer; }
    pid_t job() const { return m_job; }
    pid_t leader() const { return m_leader; }

    // Bytes written to the terminal that no one has read.
    int unread() const
    {
        int count = -1;
        ::ioctl(m_observer, FIONREAD, &count);
        return count;
    }

    // The terminal edits lines and echoes again.
    void restoreLineEditing()
    {
        termios modes{};
        ::tcgetattr(m_observer, &modes);
        modes.c_lflag |= ICANON | ECHO;
        ::tcsetattr(m_observer, TCSANOW, &modes);
    }

    // The leader puts itself in the foreground again, as a shell does when its job stops.
    void takeForegroundBack()
    {
        char done = 0;
        if (::write(m_control[1], "b", 1) == 1)
            [[maybe_unused]] const ssize_t got = ::read(m_report[0], &done, 1);
    }

    // Asks the leader to do what a shell does when its job ends: collect it, take the
    // terminal back and read what waits there. readAfterJob() answers how much that was, once
    // the job has ended and the leader could run.
    void askToReadAfterJob() { [[maybe_unused]] const ssize_t written = ::write(m_control[1], "w", 1); }
    int readAfterJob()
    {
        int count = -1;
        if (::read(m_report[0], &count, sizeof count) != sizeof count)
            return -1;
        m_job = 0;
        return count;
    }

private:
    // Runs in the forked leader: async-signal-safe calls only.
    [[noreturn]] static void runLeader(const char* terminal, int control, int report)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTTOU, &ignore, nullptr); // handing the terminal on raises it
        ::setsid();
        const int slave = ::open(terminal, O_RDWR);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
            ::_exit(1);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            for (;;)
                ::pause();
        }
        ::setpgid(job, job);
        ::tcsetpgrp(slave, job);
        if (::write(report, &job, sizeof job) != sizeof job)
            ::_exit(1);
        char command = 0;
        bool collected = false;
        while (::read(control, &command, 1) == 1 && command != 'q') {
            if (command == 'w') {
                ::waitpid(job, nullptr, 0);
                collected = true;
                ::tcsetpgrp(slave, ::getpgrp());
                ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
                char buffer[4096];
                int count = 0;
                for (ssize_t got; (got = ::read(slave, buffer, sizeof buffer)) > 0;)
                    count += static_cast<int>(got);
                [[maybe_unused]] const ssize_t written = ::write(report, &count, sizeof count);
                continue;
            }
            ::tcsetpgrp(slave, ::getpgrp());
            [[maybe_unused]] const ssize_t written = ::write(report, &command, 1);
        }
        if (!collected) {
            ::kill(job, SIGKILL);
            ::waitpid(job, nullptr, 0);
        }
        ::_exit(0);
    }

    int m_master = -1;
    int m_observer = -1;
    int m_control[2] = {-1, -1};
    int m_report[2] = {-1, -1};
    pid_t m_leader = -1;
    pid_t m_job = 0;
};

// Polls `done` (without timing anything) until it holds or a generous limit passes.
bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The process's state letter in /proc (R, S, T for stopped, Z for ended); empty once it is gone.
QByteArray stateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QByteArray() : text.mid(close + 2, 1);
}

// The process has ended (it may wait to be collected by its parent).
bool hasEnded(pid_t pid)
{
    const QByteArray state = stateOf(pid);
    return state.isEmpty() || state == "Z";
}

QByteArray sample(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

TEST(PTYDataWriter, writesEverythingInOrder)
{
    RawPty pty;
    ASSERT_TRUE(pty.isValid());
    const QByteArray data = sample(200 * 1000);
    auto writer = PTYDataWriter::create(pty.master());

    Reports reports;
    writer->write(data, "TAIL", reports.onProgress(), reports.onCompletion());
    writer.reset(); // the queued write keeps it alive

    QByteArray received;
    QDeadlineTimer deadline(10000);
    while (received.size() < data.size() && !deadline.hasExpired())
        received += pty.readAvailable();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);

    while (!reports.result() && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(reports.result(), true);
    const std::lock_guard guard(reports.lock);
    ASSERT_FALSE(reports.progress.isEmpty());
    EXPECT_EQ(reports.progress.last(), data.size());
    EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
    EXPECT_EQ(reports.completions, 1);
}

TEST(PTYDataWriter, aStopEndsTheDataAndSendsTheTailWhenAsked)
{
    for (const bool withTail : {true, false}) {
        SCOPED_TRACE(withTail ? "with tail" : "without tail");
        RawPty pty;
        ASSERT_TRUE(pty.isValid());
        // Far more than the terminal buffers, so the writer must wait for the reader.
        const QByteArray data = sample(8 * 1024 * 1024);
        auto writer = PTYDataWriter::create(pty.master());
        Reports reports;
        writer->write(data, "\n.\n", reports.onProgress(), reports.onCompletion());

        QByteArray received = pty.readAvailable(200, 100 * 1000);
        ASSERT_FALSE(received.isEmpty());
        writer->stop(withTail);

        QDeadlineTimer deadline(10000);
        while (!reports.result() && !deadline.hasExpired())
            received += pty.readAvailable();
        received += pty.readAvailable();
        EXPECT_EQ(reports.result(), false);
        ASSERT_LT(received.size(), data.size());
        if (withTail) {
            ASSERT_TRUE(received.endsWith("\n.\n"));
            received.chop(3);
        }
        EXPECT_EQ(received, data.left(received.size()));
    }
}

TEST(PTYDataWriter, neverWritesIntoAFileThatReusedTheNumberOfAClosedTerminal)
{
    QTemporaryFile file;
    auto pty = std::make_unique<RawPty>();
    ASSERT_TRUE(pty->isValid());
    const int number = pty->master();
    auto writer = PTYDataWriter::create(number);
    pty.reset(); // the shell ended and its terminal was closed
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.handle(), number) << "the file should take the terminal's old number";

    Reports reports;
    writer->write(sample(1000), {}, reports.onProgress(), reports.onCompletion());
    QDeadlineTimer deadline(10000);
    while (!reports.result() && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(reports.result().has_value());
    EXPECT_EQ(QFileInfo(file.fileName()).size(), 0);
}

TEST(PTYDataWriter, withoutADescriptorItFailsAtOnce)
{
    auto writer = PTYDataWriter::create(-1);
    Reports reports;
    writer->write("data", {}, reports.onProgress(), reports.onCompletion());
    QDeadlineTimer deadline(5000);
    while (!reports.result() && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(reports.result(), false);
}

TEST(PTYDataWriter, writesKilobyteChunksAndReportsTheFirstAndTheLast)
{
    // A packet socket keeps every write apart, so the reader sees the size of each one.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ManualClock clock; // never advanced: after the first report, only the final one is due
    auto writer = PTYDataWriter::create(pair[0], clock);
    Reports reports;
    writer->write(sample(2500), "TAIL", reports.onProgress(), reports.onCompletion());
    ASSERT_EQ(awaitCompletion(reports), true);

    QList<ssize_t> sizes;
    QByteArray received;
    char buffer[4096];
    pollfd readable{pair[1], POLLIN, 0};
    while (::poll(&readable, 1, 0) > 0) {
        const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
        if (n <= 0)
            break;
        sizes << n;
        received.append(buffer, n);
    }
    EXPECT_EQ(sizes, (QList<ssize_t>{1024, 1024, 452}));
    EXPECT_EQ(received, sample(2500));
    const std::lock_guard guard(reports.lock);
    EXPECT_EQ(reports.progress, (QList<qint64>{1024, 2500}));
    EXPECT_EQ(reports.completions, 1);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PTYDataWriter, emptyDataCompletesAndAnEarlyStopWritesOnlyTheTail)
{
    RawPty pty;
    ASSERT_TRUE(pty.isValid());
    {
        auto writer = PTYDataWriter::create(pty.master());
        writer->stop(true);
        Reports reports;
        writer->write({}, "TAIL", reports.onProgress(), reports.onCompletion());
        EXPECT_EQ(awaitCompletion(reports), true);
        const std::lock_guard guard(reports.lock);
        EXPECT_EQ(reports.progress, QList<qint64>{0});
    }
    EXPECT_EQ(pty.readAvailable(), QByteArray()) << "empty data never sends the tail";

    auto writer = PTYDataWriter::create(pty.master());
    writer->stop(true);
    Reports reports;
    writer->write(sample(5000), "TAIL", reports.onProgress(), reports.onCompletion());
    EXPECT_EQ(awaitCompletion(reports), false);
    EXPECT_EQ(pty.readAvailable(), QByteArray("TAIL"));
    const std::lock_guard guard(reports.lock);
    EXPECT_TRUE(reports.progress.isEmpty());
}

TEST(PTYDataWriter, aHangUpFailsWithoutTheTail)
{
    RawPty pty;
    ASSERT_TRUE(pty.isValid());
    pty.closeSlave(); // the ssh client's side of the terminal is gone
    auto writer = PTYDataWriter::create(pty.master());
    Reports reports;
    writer->write(sample(5000), "TAIL", reports.onProgress(), reports.onCompletion());
    EXPECT_EQ(awaitCompletion(reports), false);
    const std::lock_guard guard(reports.lock);
    EXPECT_TRUE(reports.progress.isEmpty());
}

// Starts a megabyte's upload to the terminal's job, which reads nothing, and returns the writer
// once it waits for the job (the terminal holds what the job does not take); null when it never
// does.
std::shared_ptr<PTYDataWriter> startUploadToIdleJob(JobTerminal& terminal, Reports& reports)
{
    auto writer = PTYDataWriter::create(terminal.master(), ProcessHandle::open(terminal.job()));
    writer->write(sample(1 << 20), "\n.\n", reports.onProgress(), reports.onCompletion());
    if (!waitUntil([&] { return terminal.unread() > PTYDataWriter::unreadLimit - PTYDataWriter::chunkSize; }))
        return nullptr;
    return writer;
}

TEST(PTYDataWriter, noByteOfTheDataOutlivesItsReaderInTheTerminal)
{
    // Each case ends the reader's hold on the terminal while the writer waits for the reader,
    // who reads nothing: the writer must end at once and leave nothing behind for the shell
    // that reads the terminal next, the cancellation tail included.
    struct Case {
        const char* name;
        std::function<void(JobTerminal&, PTYDataWriter&)> endReader;
    };
    const Case cases[] = {
        {"the client exits", [](JobTerminal& t, PTYDataWriter&) { ::kill(t.job(), SIGKILL); }},
        {"the client is stopped and the upload is cancelled",
         [](JobTerminal& t, PTYDataWriter& writer) {
             ::kill(t.job(), SIGSTOP);
             writer.stop(true);
         }},
        {"the client gives the terminal its line editing and echo back, as ssh does before it exits",
         [](JobTerminal& t, PTYDataWriter&) { t.restoreLineEditing(); }},
        {"the client exits and a cancel follows at once",
         [](JobTerminal& t, PTYDataWriter& writer) {
             ::kill(t.job(), SIGKILL);
             writer.stop(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobTerminal terminal;
        ASSERT_TRUE(terminal.isValid());
        Reports reports;
        const auto writer = startUploadToIdleJob(terminal, reports);
        ASSERT_TRUE(writer) << "unread: " << terminal.unread();
        EXPECT_FALSE(reports.result().has_value());

        c.endReader(terminal, *writer);
        EXPECT_EQ(awaitCompletion(reports), false);
        EXPECT_EQ(terminal.unread(), 0);
        // The shell goes on once the writer has ended.
        EXPECT_TRUE(waitUntil([&] { return stateOf(terminal.leader()) != "T"; }));
        // A cancel that comes too late writes nothing either.
        writer->stop(true);
        Reports after;
        writer->write(sample(10), "\n.\n", after.onProgress(), after.onCompletion());
        EXPECT_EQ(awaitCompletion(after), false);
        EXPECT_EQ(terminal.unread(), 0);
    }
}

TEST(PTYDataWriter, aReaderGoneBeforeTheStartGetsNothing)
{
    JobTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    const ProcessHandle::Shared client = ProcessHandle::open(terminal.job());
    ASSERT_TRUE(client);
    ::kill(terminal.job(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return hasEnded(terminal.job()); }));
    auto writer = PTYDataWriter::create(terminal.master(), client);
    Reports reports;
    writer->write(sample(5000), "\n.\n", reports.onProgress(), reports.onCompletion());
    EXPECT_EQ(awaitCompletion(reports), false);
    EXPECT_EQ(terminal.unread(), 0);
    const std::lock_guard guard(reports.lock);
    EXPECT_TRUE(reports.progress.isEmpty());
}

TEST(PTYDataWriter, theShellWaitingForTheClientReadsNothingOfTheDataWhenTheClientExits)
{
    // The shell wakes when its client exits, as the writer does: it must not get to read what
    // the client left unread before the writer has dropped it.
    JobTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    Reports reports;
    const auto writer = startUploadToIdleJob(terminal, reports);
    ASSERT_TRUE(writer) << "unread: " << terminal.unread();

    // While the data streams, the shell is held where it waits for its client. The stop is
    // taken when the shell next runs, and it runs nothing of its own before that.
    EXPECT_TRUE(waitUntil([&] { return stateOf(terminal.leader()) == "T"; }));
    terminal.askToReadAfterJob();
    ::kill(terminal.job(), SIGKILL);
    EXPECT_EQ(awaitCompletion(reports), false);
    EXPECT_EQ(terminal.readAfterJob(), 0);
}

TEST(PTYDataWriter, theShellGoesOnOnceTheClientHasReadTheLastByte)
{
    JobTerminal terminal;
    ASSERT_TRUE(terminal.isValid());
    auto writer = PTYDataWriter::create(terminal.master(), ProcessHandle::open(terminal.job()));
    Reports reports;
    const QByteArray data = sample(10000);
    writer->write(data, "\n.\n", reports.onProgress(), reports.onCompletion());

    // The test reads in the client's place, slower than the writer writes.
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_FALSE(reports.result().has_value() && received.size() < data.size());
        char buffer[512];
        const ssize_t got = ::read(terminal.observer(), buffer, sizeof buffer);
        if (got > 0)
            received.append(buffer, got);
        return received.size() >= data.size();
    }));
    EXPECT_EQ(received, data);
    EXPECT_EQ(awaitCompletion(reports), true);
    EXPECT_TRUE(waitUntil([&] { return stateOf(terminal.leader()) != "T"; }));
}

} // namespace
