#include "Platform/Pty/PtyReader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe standing in for the terminal: the reader takes any readable descriptor.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe()
    {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        closeWriteEnd();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    void closeWriteEnd()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// Waits (for real: the reader thread is a real thread) until `done`, at most ten seconds.
template <typename Condition>
bool eventually(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(PtyReader, HoldsAtItsLimitUntilTheOwnerTakesThenDeliversEverythingInOrder)
{
    Pipe pipe;
    const QByteArray data = pattern(PtyReader::bufferLimit + 3 * 1024 * 1024);
    std::atomic<int> wakes{0};
    PtyReader reader(pipe.fds[0], [&] { ++wakes; });
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (qsizetype offset = 0; offset < data.size();) {
            const ssize_t count = ::write(pipe.fds[1], data.constData() + offset, static_cast<size_t>(data.size() - offset));
            if (count <= 0)
                break;
            offset += count;
        }
        written = true;
    });

    // Nothing taken: the reader fills up to its limit and stops reading, so the writer waits.
    ASSERT_TRUE(eventually([&] { return reader.bufferedBytes() >= PtyReader::bufferLimit; }));
    EXPECT_LT(reader.bufferedBytes(), PtyReader::bufferLimit + 256 * 1024);
    EXPECT_FALSE(written);
    EXPECT_EQ(wakes, 1) << "one wake-up per batch, not per read";

    QByteArray received;
    ASSERT_TRUE(eventually([&] {
        received += reader.take(256 * 1024);
        return received.size() >= data.size();
    }));
    writer.join();
    EXPECT_TRUE(received == data) << "bytes lost or reordered";
    EXPECT_FALSE(reader.isClosed());

    // The other side closing ends the reading and wakes the owner once more.
    const int before = wakes;
    pipe.closeWriteEnd();
    ASSERT_TRUE(eventually([&] { return reader.isClosed(); }));
    EXPECT_EQ(wakes, before + 1);
    EXPECT_TRUE(reader.take(1024).isEmpty());
}

// An owner that takes what it is woken for, as the terminal does: small outputs, and the tail of
// a stream after which the program goes quiet, reach it without any more output coming.
TEST(PtyReader, AnOwnerThatTakesOnEachWakeGetsEveryByteWithoutWaitingForMore)
{
    Pipe pipe;
    std::mutex mutex;
    QByteArray received;
    PtyReader* readerPointer = nullptr;
    PtyReader reader(pipe.fds[0], [&] {
        // Taken on the reader's own thread here; the terminal takes on its own thread instead.
        std::lock_guard lock(mutex);
        received += readerPointer->take(PtyReader::bufferLimit);
    });
    readerPointer = &reader;
    const auto receivedSize = [&] {
        std::lock_guard lock(mutex);
        return received.size();
    };

    ASSERT_EQ(::write(pipe.fds[1], "ab", 2), 2);
    ASSERT_TRUE(eventually([&] { return receivedSize() == 2; })) << "a lone short output";

    const QByteArray stream = pattern(3 * PtyReader::wakeBatch + 123);
    for (qsizetype offset = 0; offset < stream.size(); offset += 4096)
        ASSERT_GT(::write(pipe.fds[1], stream.constData() + offset, static_cast<size_t>(std::min<qsizetype>(4096, stream.size() - offset))), 0);
    ASSERT_TRUE(eventually([&] { return receivedSize() == 2 + stream.size(); })) << "the tail of a stream";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(received == "ab" + stream);
}

TEST(PtyReader, StopsPromptlyWhetherWaitingForBytesOrForRoom)
{
    {
        Pipe pipe;
        PtyReader reader(pipe.fds[0], [] {});
        reader.stop(); // blocked in poll with nothing to read
        EXPECT_FALSE(reader.hasData());
    }
    {
        Pipe pipe;
        PtyReader reader(pipe.fds[0], [] {});
        std::thread writer([&] {
            const QByteArray chunk(64 * 1024, 'x');
            while (::write(pipe.fds[1], chunk.constData(), static_cast<size_t>(chunk.size())) > 0) {
            }
        });
        ASSERT_TRUE(eventually([&] { return reader.bufferedBytes() >= PtyReader::bufferLimit; }));
        reader.stop(); // blocked waiting for room
        // What was read stays available after the stop.
        EXPECT_GE(reader.take(PtyReader::bufferLimit * 2).size(), PtyReader::bufferLimit);
        // The writer fails (EPIPE, not the signal) once the read end goes.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        ::close(pipe.fds[0]);
        pipe.fds[0] = -1;
        writer.join();
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
}
