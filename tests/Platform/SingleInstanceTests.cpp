#include "Platform/ManualClock.h"
#include "Platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

int connectTo(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The server has closed its end.
bool closedByServer(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

int closedCount(const std::vector<int>& fds)
{
    return static_cast<int>(std::count_if(fds.begin(), fds.end(), closedByServer));
}

} // namespace

// Silent connections from this user's programs can neither pile up nor stay for ever, and a
// real later launch still gets through.
TEST(SingleInstanceServer, IdleConnectionsAreCappedAndTimedOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sock"));
    ManualClock clock;
    SingleInstance server(path, clock);
    ASSERT_TRUE(server.listen());

    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = connectTo(path);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    const int over = 40 - SingleInstance::maximumConnections;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle) == over; }, 60000)) << closedCount(idle);
    EXPECT_EQ(server.openConnectionCount(), SingleInstance::maximumConnections);

    clock.advance(SingleInstance::readTimeout - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(closedCount(idle), over);
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount(idle) == 40; }, 60000));
    EXPECT_EQ(server.openConnectionCount(), 0);
    for (int fd : idle)
        ::close(fd);

    // A message sent in pieces within the time is answered.
    QSignalSpy received(&server, &SingleInstance::messageReceived);
    const int launch = connectTo(path);
    ASSERT_GE(launch, 0);
    const QByteArray message = SingleInstance::encode({{QStringLiteral("--open-folder"), QStringLiteral("/tmp")}, QStringLiteral("/")});
    ASSERT_EQ(::send(launch, message.constData(), 5, MSG_NOSIGNAL), 5);
    QTest::qWait(20);
    clock.advance(SingleInstance::readTimeout / 2);
    ASSERT_EQ(::send(launch, message.constData() + 5, static_cast<std::size_t>(message.size() - 5), MSG_NOSIGNAL), message.size() - 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 60000));
    char reply[8] = {};
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::recv(launch, reply, sizeof reply - 1, MSG_DONTWAIT | MSG_PEEK) >= 3; }, 60000));
    EXPECT_EQ(QByteArray(reply, 3), QByteArray("ok\n"));
    ::close(launch);
    EXPECT_EQ(server.openConnectionCount(), 0);
}

// A later launch that ends on the answer finds its request carried out: the receivers run
// before the answer is sent.
TEST(SingleInstanceServer, AnswersOnlyOnceTheRequestIsCarriedOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sock"));
    SingleInstance server(path);
    ASSERT_TRUE(server.listen());
    const int launch = connectTo(path);
    ASSERT_GE(launch, 0);
    std::optional<ssize_t> answeredBefore;
    QObject::connect(&server, &SingleInstance::messageReceived, [&] {
        char byte;
        answeredBefore = ::recv(launch, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    });
    const QByteArray message = SingleInstance::encode({{QStringLiteral("--write-ui-state"), QStringLiteral("s.json")}, QStringLiteral("/")});
    ASSERT_EQ(::send(launch, message.constData(), static_cast<std::size_t>(message.size()), MSG_NOSIGNAL), message.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredBefore.has_value(); }, 60000));
    EXPECT_LT(*answeredBefore, 0) << "the answer went out before the request was carried out";
    char reply[8] = {};
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::recv(launch, reply, sizeof reply - 1, MSG_DONTWAIT | MSG_PEEK) >= 3; }, 60000));
    EXPECT_EQ(QByteArray(reply, 3), QByteArray("ok\n"));
    ::close(launch);
}
