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

        friend bool operator==(const Socket&, const Socket&) = default;
    };

    virtual ~TcpSocketSource() = default;

    // Every TCP socket of `pid`, in descriptor order; empty when the process cannot be read.
    virtual QList<Socket> tcpSockets(pid_t pid) = 0;
    // Every process on the machine.
    virtual QList<pid_t> allPIDs() = 0;
};
