#include "Platform/ProcessInspection.h"

#include "Platform/ProcFiles.h"
#include "Platform/ProcessTable.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProcessInspection {
namespace {

long ticksPerSecond()
{
    static const long rate = ::sysconf(_SC_CLK_TCK);
    return rate;
}

bool hasChildrenLists()
{
    // The lists exist for every task when the kernel has them; our own thread is one.
    static const bool present = [] {
        struct stat info {};
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(::gettid()));
        return ::stat(path, &info) == 0;
    }();
    return present;
}

} // namespace

std::uint64_t nanoseconds(std::uint64_t ticks, long rate)
{
    if (rate <= 0)
        return ticks;
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(ticks) * (1e9 / static_cast<double>(rate))));
}

std::optional<ProcessSnapshot> snapshot(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const std::optional<QByteArray> statText = ProcFiles::read(path);
    if (!statText)
        return std::nullopt;
    const std::optional<ProcFiles::Stat> stat = ProcFiles::parseStat(*statText);
    if (!stat)
        return std::nullopt;
    ProcessSnapshot result;
    result.pid = pid;
    result.totalCPUTimeNanos = nanoseconds(stat->userTicks + stat->systemTicks, ticksPerSecond());
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    if (const std::optional<QByteArray> statusText = ProcFiles::read(path)) {
        const ProcFiles::StatusMemory memory = ProcFiles::parseStatusMemory(*statusText);
        result.memoryBytes = memory.footprintBytes().value_or(memory.residentBytes.value_or(0));
    }
    return result;
}

QList<pid_t> sameProcessGroupPIDs(pid_t pid)
{
    const std::optional<pid_t> group = ProcessTable::processGroup(pid);
    if (!group || *group <= 0)
        return {};
    QList<pid_t> others = ProcessTable::members(*group);
    others.removeAll(pid);
    return others;
}

QList<pid_t> childPIDs(pid_t pid)
{
    if (pid <= 0)
        return {};
    if (!hasChildrenLists())
        return ProcessTable::children(pid);
    QList<pid_t> children;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    ProcFiles::countOpen();
    DIR* tasks = ::opendir(path);
    if (!tasks)
        return children;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%.16s/children", static_cast<int>(pid), entry->d_name);
        if (const std::optional<QByteArray> text = ProcFiles::read(path))
            children.append(ProcFiles::parsePidList(*text));
    }
    ::closedir(tasks);
    return children;
}

} // namespace ProcessInspection
