#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

// Parsers of the /proc files that the process inspection reads, and the one helper that reads
// them. The parsers take the file's bytes and return plain values, so tests feed them fixture
// text; nothing here keeps state apart from a count of the files opened (a regression figure
// for the benchmarks).
namespace ProcFiles {

// The fields of /proc/<pid>/stat that we use. utime and stime are in clock ticks.
struct Stat {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t processGroup = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
};

// One line of /proc/<pid>/stat: "pid (comm) state ppid pgrp session tty tpgid flags minflt
// cminflt majflt cmajflt utime stime ...". The command name may hold spaces and parentheses
// (it is whatever the program set, up to 15 bytes), so the fields are counted from the last
// ")". Absent when the text does not have that shape.
std::optional<Stat> parseStat(const QByteArray& text);

// Memory figures of /proc/<pid>/status, in bytes. A kernel thread has none of them.
struct StatusMemory {
    std::optional<std::uint64_t> residentBytes;  // VmRSS
    std::optional<std::uint64_t> anonymousBytes; // RssAnon
    std::optional<std::uint64_t> sharedMemoryBytes; // RssShmem
    std::optional<std::uint64_t> swappedBytes;   // VmSwap

    // The process's own footprint: its anonymous and shared-memory pages, resident or
    // swapped out (what stays when its mapped files are dropped from memory); absent when
    // the kernel does not report the split, in which case callers use the resident size.
    std::optional<std::uint64_t> footprintBytes() const;
};
StatusMemory parseStatusMemory(const QByteArray& text);

// The pids of a /proc/<pid>/task/<tid>/children file: decimal numbers separated by spaces.
QList<pid_t> parsePidList(const QByteArray& text);

// One row of /proc/net/tcp or /proc/net/tcp6.
struct TcpEntry {
    // The kernel's TCP states (include/net/tcp_states.h).
    enum State : int { established = 1, listen = 10 };

    int state = 0;
    std::uint16_t localPort = 0;
    std::uint16_t remotePort = 0;
    // The remote address as 16 bytes in network order (an IPv4 address as ::ffff:a.b.c.d).
    std::array<std::uint8_t, 16> remoteAddress{};
    std::uint64_t inode = 0;

    // The remote address is 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
    bool remoteIsLoopback() const;
};

// The rows of /proc/net/tcp (`ipv6` false) or /proc/net/tcp6 (true). The kernel prints each
// address as 32-bit words in the machine's own byte order ("0100007F" is 127.0.0.1 on a
// little-endian machine), so the words are read back the same way. Malformed rows are skipped.
QList<TcpEntry> parseTcpTable(const QByteArray& text, bool ipv6);

// The inode of a descriptor link "socket:[12345]"; absent for every other link.
std::optional<std::uint64_t> socketInode(const QByteArray& link);

// Reads a whole /proc file (their size is not known before reading); absent when it cannot
// be opened. Counts every open attempt.
std::optional<QByteArray> read(const char* path);

// The number of files (and folders) opened by this layer since the start; for benchmarks.
std::uint64_t openCount();
void countOpen();

} // namespace ProcFiles
