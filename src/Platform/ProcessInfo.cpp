#include "Platform/ProcessInfo.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <mutex>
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

namespace {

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

// Whether /proc/PID/stat under `procFd` names a process of `group`.
bool isInGroup(int procFd, long pid, pid_t group)
{
    char leaf[48];
    std::snprintf(leaf, sizeof leaf, "%ld/stat", pid);
    const int fd = ::openat(procFd, leaf, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[1024];
    ssize_t n;
    do {
        n = ::read(fd, line, sizeof line - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 && groupOfStatLine(line, static_cast<size_t>(n)) == group;
}

// Whether PID is a process rather than a thread of one (/proc answers for thread ids too, though
// it does not list them).
bool isProcess(int procFd, long pid)
{
    char leaf[48];
    std::snprintf(leaf, sizeof leaf, "%ld/status", pid);
    const int fd = ::openat(procFd, leaf, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[2048];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char* tgid = std::strstr(text, "\nTgid:");
    return tgid && std::strtol(tgid + 6, nullptr, 10) == pid;
}

// Scans the ids from `from` to `to` (both included) for processes of `group`.
void probeRange(int procFd, long from, long to, pid_t group, QList<pid_t>& found)
{
    for (long pid = std::max(from, 1L); pid <= to; ++pid) {
        if (isInGroup(procFd, pid, group) && isProcess(procFd, pid) && !found.contains(static_cast<pid_t>(pid)))
            found.append(static_cast<pid_t>(pid));
    }
}

// Lists /proc for the processes of `group` with ids from `lowest` on.
void listGroup(int procFd, long lowest, pid_t group, QList<pid_t>& found)
{
    const int listFd = ::dup(procFd);
    DIR* proc = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!proc) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        char* after = nullptr;
        const long pid = std::strtol(name, &after, 10);
        if (*after != '\0' || pid < lowest || pid > INT_MAX)
            continue;
        if (isInGroup(procFd, pid, group))
            found.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
}

// What the last scan of a group found, so that the next one looks only at ids handed out since.
struct GroupScan {
    long scannedUpTo = 0;
    QList<pid_t> members;
    std::chrono::steady_clock::time_point at;
};

} // namespace

QList<pid_t> groupMembers(pid_t group)
{
    QList<pid_t> found;
    if (group <= 0)
        return found;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return found;
    const std::optional<long> last = lastAllocatedPid();
    // Every member of a group was created after its leader, whose id is the group's, so ids
    // below it need no look unless the kernel's counter has wrapped since (its last id is then
    // below the group's). A group id is never handed out again while the group exists.
    const bool unwrapped = last && *last >= group;

    // Ids are handed out in increasing order, so a process that joins the group later is new:
    // a later scan of the same group reads the ids handed out since the previous one (with an
    // overlap for a child caught between its fork and its move into the group), checks the
    // members it knew, and lists /proc again at most every 10 seconds.
    static std::mutex lock;
    static QHash<pid_t, GroupScan> scans;
    constexpr long overlap = 256;
    constexpr auto rescanAfter = std::chrono::seconds(10);
    const auto now = std::chrono::steady_clock::now();
    static long lastSeen = 0;
    std::optional<GroupScan> previous;
    {
        const std::lock_guard guard(lock);
        // The counter went back: it wrapped, ids were handed out again, and what was learnt
        // about any group no longer holds.
        if (last && *last < lastSeen)
            scans.clear();
        if (last)
            lastSeen = *last;
        if (const auto it = scans.constFind(group); it != scans.constEnd())
            previous = *it;
    }
    constexpr long directRange = 2048;
    if (unwrapped && previous && previous->scannedUpTo <= *last && now - previous->at < rescanAfter) {
        for (const pid_t member : std::as_const(previous->members)) {
            if (isInGroup(procFd, member, group))
                found.append(member);
        }
        probeRange(procFd, std::max<long>(group, previous->scannedUpTo - overlap), *last, group, found);
    } else if (unwrapped && *last - group < directRange) {
        // A short range of ids is probed directly, which costs less than listing a /proc of
        // thousands of processes.
        probeRange(procFd, group, *last, group, found);
    } else {
        listGroup(procFd, unwrapped ? group : 1, group, found);
    }
    ::close(procFd);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (last) {
        const std::lock_guard guard(lock);
        GroupScan& scan = scans[group];
        const bool fresh = !previous || scan.scannedUpTo > *last || now - previous->at >= rescanAfter;
        scan.scannedUpTo = *last;
        scan.members = found;
        if (fresh)
            scan.at = now;
        // Groups of commands long finished are forgotten.
        if (scans.size() > 64) {
            for (auto it = scans.begin(); it != scans.end();)
                it = now - it->at > rescanAfter ? scans.erase(it) : std::next(it);
        }
    }
    return found;
}

} // namespace ProcessInfo
