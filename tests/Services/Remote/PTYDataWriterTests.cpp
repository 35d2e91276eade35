#include "Platform/ManualClock.h"
#include "Services/Remote/PTYDataWriter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

} // namespace
