/*
 * Checks how a LoopbackServerResolver gets from a client's pid to the pids that listen at the far
 * end of its loopback connections. The tests on the Resolver fixture feed it a table of sockets
 * held in memory and an uptime that is a plain number, so they can change both between two calls
 * and count the scans. The last two tests fork a ListeningChild that holds a real listening
 * socket, and look at live processes instead.
 */
#include "Services/LoopbackServerResolver.h"

#include "Platform/ProcTcpSocketSource.h"

#include <gtest/gtest.h>

#include <QMap>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Socket = TcpSocketSource::Socket;
using State = Socket::State;

// A listener has no peer, so its remote port is 0. Its loopback flag is false and the tests still
// expect it to be found, so a listener has to be matched by its port and not by that flag.
Socket listening(std::uint16_t port)
{
    return {State::listening, port, 0, false};
}
Socket connection(std::uint16_t local, std::uint16_t remote, bool loopback = true)
{
    return {State::established, local, remote, loopback};
}

// Stands in for the socket tables of running processes. A pid without an entry gives an empty
// list, and keys() returns the pids in ascending order, which is the order the expected lists use.
struct FakeSockets final : TcpSocketSource {
    QMap<pid_t, QList<Socket>> sockets;
    int reads = 0;
    QList<Socket> tcpSockets(pid_t pid) override
    {
        ++reads;
        return sockets.value(pid);
    }
    QList<pid_t> allPIDs() override { return sockets.keys(); }
};

class Resolver : public testing::Test {
protected:
    double uptime = 100;
    std::shared_ptr<FakeSockets> fake = std::make_shared<FakeSockets>();
    // Must stay below uptime and fake, as members are initialized in the order of their
    // declaration. The lambda reads uptime at each call, so assigning to it moves the clock, and
    // the shared pointer lets a test change the sockets afterwards.
    LoopbackServerResolver resolver{[this] { return uptime; }, fake};
};

TEST_F(Resolver, FindsListenersOfOutgoingLoopbackConnections)
{
    // Only 11434 is reached over loopback. The connection to 8080 is not, so 30 is missing from
    // the result although it listens there.
    fake->sockets[10] = {connection(50000, 11434), connection(50001, 8080, false)};
    fake->sockets[20] = {listening(11434)};
    fake->sockets[21] = {listening(11434), listening(22)};
    fake->sockets[30] = {listening(8080)};
    EXPECT_EQ(resolver.serverPIDs(10), (QList<pid_t>{20, 21}));
}

TEST_F(Resolver, IncomingConnectionsAndTheClientItselfDoNotCount)
{
    // 10 listens on 7000 and has an accepted connection from a local client on it.
    fake->sockets[10] = {listening(7000), connection(7000, 50000)};
    // The other end of the same connection: its local port 50000 is the remote port seen by 10.
    // Nobody listens on 50000, so 10 has no server.
    fake->sockets[11] = {connection(50000, 7000)};
    EXPECT_TRUE(resolver.serverPIDs(10).isEmpty());
    // Connected to a port it listens on itself: others listening there count, itself not.
    fake->sockets[12] = {listening(9000), connection(50010, 9000)};
    fake->sockets[13] = {listening(9000)};
    EXPECT_EQ(resolver.serverPIDs(12), QList<pid_t>{13});
}

TEST_F(Resolver, ClientsWithoutConnectionsNeverScan)
{
    fake->sockets[10] = {listening(7000)};
    EXPECT_TRUE(resolver.serverPIDs(10).isEmpty());
    EXPECT_TRUE(resolver.serverPIDs(99).isEmpty());
    // A process that only listens and one without any sockets leave no port to search for, so even
    // the first call must not cost a scan.
    EXPECT_EQ(resolver.scanCount(), 0);
}

TEST_F(Resolver, CachedListenersAreVerifiedAndMissingOnesRescannedAtMostEveryFiveSeconds)
{
    fake->sockets[10] = {connection(50000, 7000)};
    fake->sockets[20] = {listening(7000)};
    // This first scan happens at uptime 100 and starts the five seconds.
    EXPECT_EQ(resolver.serverPIDs(10), QList<pid_t>{20});
    EXPECT_EQ(resolver.scanCount(), 1);
    // A new listener beside a verified one is not seen before another scan.
    fake->sockets[21] = {listening(7000)};
    EXPECT_EQ(resolver.serverPIDs(10), QList<pid_t>{20});
    EXPECT_EQ(resolver.scanCount(), 1);
    // The cached one stopped listening: it drops out at once, before any rescan, and the new
    // one shows with the next scan.
    fake->sockets[20] = {};
    // At uptime 100 a new scan is not yet due, so the result is empty for now although 21 already
    // listens on 7000.
    EXPECT_TRUE(resolver.serverPIDs(10).isEmpty());
    EXPECT_EQ(resolver.scanCount(), 1);
    // 105 - 100 is exactly 5, which is enough: the limit itself already allows a scan.
    uptime = 105;
    EXPECT_EQ(resolver.serverPIDs(10), QList<pid_t>{21});
    EXPECT_EQ(resolver.scanCount(), 2);

    // A port without a listener: one scan, then nothing for 5 seconds.
    fake->sockets[11] = {connection(50001, 7100)};
    // Five seconds after the scan at 105, so this call may scan at once for the new port.
    uptime = 110;
    EXPECT_TRUE(resolver.serverPIDs(11).isEmpty());
    EXPECT_EQ(resolver.scanCount(), 3);
    fake->sockets[22] = {listening(7100)};
    // 114.9 - 110 is 4.9 seconds, so the listener just added stays unseen. At 115 the wait is over
    // and the fourth scan finds it.
    uptime = 114.9;
    EXPECT_TRUE(resolver.serverPIDs(11).isEmpty());
    EXPECT_EQ(resolver.scanCount(), 3);
    uptime = 115;
    EXPECT_EQ(resolver.serverPIDs(11), QList<pid_t>{22});
    EXPECT_EQ(resolver.scanCount(), 4);
}

// The real /proc: a listener on 127.0.0.1 and one on ::1, in children of this test, and a
// client connection to each from this process.
class ListeningChild {
public:
    // Leaves the port at 0 when binding, so the kernel picks a free one, and reads it back with
    // getsockname. That way the tests cannot collide with a port already in use.
    explicit ListeningChild(bool ipv6)
    {
        const int listener = ipv6 ? ::socket(AF_INET6, SOCK_STREAM, 0) : ::socket(AF_INET, SOCK_STREAM, 0);
        if (ipv6) {
            sockaddr_in6 address {};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            socklen_t length = sizeof address;
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin6_port);
        } else {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            socklen_t length = sizeof address;
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin_port);
        }
        // Must come before the fork. The kernel then completes connections by itself, so
        // connectToIt() works even if the child has not reached accept() yet.
        EXPECT_EQ(::listen(listener, 4), 0);
        m_pid = ::fork();
        // The child never leaves this loop. If it did, it would go on running the tests as a
        // second copy of this process.
        if (m_pid == 0) {
            // The child alone keeps the listening socket.
            for (;;) {
                // The accepted descriptor stays open on purpose, which keeps the child's end of
                // the connection alive.
                const int accepted = ::accept(listener, nullptr, nullptr);
                (void)accepted;
            }
        }
        ::close(listener);
        m_ipv6 = ipv6;
    }
    // The child loops forever, so it has to be killed, and waitpid() then collects it so that no
    // zombie is left behind.
    ~ListeningChild()
    {
        if (m_client >= 0)
            ::close(m_client);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Connects this process to the child.
    void connectToIt()
    {
        // Kept in a member, not closed here: the connection must still be established when the
        // resolver looks at this process.
        m_client = m_ipv6 ? ::socket(AF_INET6, SOCK_STREAM, 0) : ::socket(AF_INET, SOCK_STREAM, 0);
        int result;
        if (m_ipv6) {
            sockaddr_in6 address {};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            address.sin6_port = htons(m_port);
            result = ::connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_port);
            result = ::connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        EXPECT_EQ(result, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
    // -1 means not connected, and the destructor then has nothing to close.
    int m_client = -1;
    bool m_ipv6 = false;
};

TEST(LoopbackServerResolverLive, FindsServersOnIPv4AndIPv6Loopback)
{
    ListeningChild ipv4(false);
    ListeningChild ipv6(true);
    double uptime = 1000;
    LoopbackServerResolver resolver([&uptime] { return uptime; });
    // Nothing is connected yet, so a listening child alone must not be reported.
    EXPECT_FALSE(resolver.serverPIDs(::getpid()).contains(ipv4.pid()));
    ipv4.connectToIt();
    ipv6.connectToIt();
    // Ten seconds are more than the five between two scans, so the earlier call cannot hold back
    // the search for the new ports.
    uptime += 10;
    const QList<pid_t> servers = resolver.serverPIDs(::getpid());
    // These checks ask only for membership, so other pids in the result do not fail the test.
    EXPECT_TRUE(servers.contains(ipv4.pid()));
    EXPECT_TRUE(servers.contains(ipv6.pid()));
    EXPECT_FALSE(servers.contains(::getpid()));
}

TEST(ProcTcpSocketSourceLive, ChecksAListenerByItsOneDescriptor)
{
    ListeningChild server(false);
    double uptime = 1;
    ProcTcpSocketSource source([&uptime] { return uptime; });
    QList<Socket> listeners;
    for (const Socket& socket : source.tcpSockets(server.pid())) {
        if (socket.state == State::listening)
            listeners.append(socket);
    }
    // Stops the test here if the count is wrong, as first() must not be called on an empty list.
    ASSERT_EQ(listeners.size(), 1);
    EXPECT_GE(listeners.first().descriptor, 0);
    EXPECT_NE(listeners.first().inode, 0u);
    EXPECT_TRUE(source.stillListens(server.pid(), listeners.first()));
    // Same descriptor number but another inode, as when a process closes a socket and the number
    // is given to a new one. The number alone must not be enough.
    Socket other = listeners.first();
    other.inode += 1;
    EXPECT_FALSE(source.stillListens(server.pid(), other)) << "another socket under that descriptor";
    // This process closed its own copy of the listening socket right after the fork.
    EXPECT_FALSE(source.stillListens(::getpid(), listeners.first())) << "a process that does not hold it";
}

} // namespace
