#include "Platform/ProcessInfo.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ProcessInfo {

namespace {

// Reads a whole small file below /proc/PID into `out`; false when it cannot be opened.
bool readProcFile(pid_t pid, const char* leaf, QByteArray& out)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), leaf);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    ::close(fd);
    return true;
}

// The process group field of a /proc/PID/stat line: "pid (comm) state ppid pgrp ...". The name
// may hold blanks and parentheses, so the fields are counted from the last ")".
std::optional<pid_t> groupOfStatLine(const char* line, size_t length)
{
    const char* close = nullptr;
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == ')') {
            close = line + i - 1;
            break;
        }
    }
    if (!close)
        return std::nullopt;
    const char* cursor = close + 1;
    const char* end = line + length;
    // Skip " state ppid " to reach pgrp: three blanks separate the four fields.
    int blanks = 0;
    while (cursor < end && blanks < 3) {
        if (*cursor == ' ')
            ++blanks;
        ++cursor;
    }
    if (blanks < 3 || cursor >= end)
        return std::nullopt;
    char* after = nullptr;
    errno = 0;
    const long value = std::strtol(cursor, &after, 10);
    if (after == cursor || errno != 0 || value <= 0 || value > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

} // namespace

std::optional<QString> name(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QByteArray bytes;
    if (!readProcFile(pid, "comm", bytes))
        return std::nullopt;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QStringList> arguments(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QByteArray bytes;
    if (!readProcFile(pid, "cmdline", bytes) || bytes.isEmpty())
        return std::nullopt;
    // Every argument ends in a NUL; the last one may lack it when the process rewrote them.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments << QString::fromUtf8(argument);
    return arguments;
}

std::optional<QString> executable(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path, target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
        return std::nullopt;
    return QString::fromUtf8(target, n);
}

// The id the kernel handed out last in this pid namespace; absent when unreadable.
std::optional<long> lastAllocatedPid()
{
    char buffer[32];
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    buffer[n] = '\0';
    char* after = nullptr;
    const long value = std::strtol(buffer, &after, 10);
    if (after == buffer)
        return std::nullopt;
    return value;
}

QList<pid_t> groupMembers(pid_t group)
{
    QList<pid_t> found;
    if (group <= 0)
        return found;
    // Every member of a group was created after its leader, whose id is the group's, so ids
    // below it need no look unless the kernel's counter has wrapped since (its last id is then
    // below the group's). A group id is never handed out again while the group exists.
    const std::optional<long> last = lastAllocatedPid();
    const long lowest = last && *last >= group ? group : 1;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return found;
    DIR* proc = ::fdopendir(procFd);
    if (!proc) {
        ::close(procFd);
        return found;
    }
    char line[1024];
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        char* after = nullptr;
        const long pid = std::strtol(name, &after, 10);
        if (*after != '\0' || pid < lowest || pid > INT_MAX)
            continue;
        char leaf[48];
        std::snprintf(leaf, sizeof leaf, "%ld/stat", pid);
        const int fd = ::openat(procFd, leaf, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        do {
            n = ::read(fd, line, sizeof line - 1);
        } while (n < 0 && errno == EINTR);
        ::close(fd);
        if (n <= 0)
            continue;
        if (groupOfStatLine(line, static_cast<size_t>(n)) == group)
            found.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace ProcessInfo
