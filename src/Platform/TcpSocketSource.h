#pragma once

#include <QList>

#include <cstdint>
#include <sys/types.h>

// Where the loopback server resolver learns which TCP sockets a process holds. The real source
// reads /proc (ProcTcpSocketSource); tests give a table of their own.
class TcpSocketSource {
public:
    struct Socket {
        enum class State { listening, established, other };

        State state = State::other;
        std::uint16_t localPort = 0;
        std::uint16_t foreignPort = 0;
        bool foreignIsLoopback = false;
        // Which socket it is and under which descriptor the process holds it (0 and -1 when
        // the source does not say).
        std::uint64_t inode = 0;
        int descriptor = -1;

        friend bool operator==(const Socket&, const Socket&) = default;
    };

    virtual ~TcpSocketSource() = default;

    // Every TCP socket of `pid`, in descriptor order; empty when the process cannot be read.
    virtual QList<Socket> tcpSockets(pid_t pid) = 0;
    // Every process on the machine.
    virtual QList<pid_t> allPIDs() = 0;

    // Whether `pid` still holds the listening socket `listener` (one that tcpSockets() gave
    // for it). This reads all of its sockets; a source that can check one descriptor does so.
    virtual bool stillListens(pid_t pid, const Socket& listener)
    {
        for (const Socket& socket : tcpSockets(pid)) {
            if (socket.state == Socket::State::listening && socket.localPort == listener.localPort
                && socket.inode == listener.inode)
                return true;
        }
        return false;
    }
};
