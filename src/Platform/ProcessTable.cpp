#include "Platform/ProcessTable.h"

#include "Platform/ProcFiles.h"

#include <QByteArray>

#include <algorithm>
#include <dirent.h>
#include <optional>

namespace ProcessTable {
namespace {

std::optional<ProcFiles::Stat> statOf(pid_t pid)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const std::optional<QByteArray> text = ProcFiles::read(path);
    if (!text)
        return std::nullopt;
    return ProcFiles::parseStat(*text);
}

template <typename Keep>
QList<pid_t> filtered(Keep keep)
{
    QList<pid_t> found;
    for (const pid_t pid : allPIDs()) {
        if (const std::optional<ProcFiles::Stat> stat = statOf(pid); stat && keep(*stat))
            found.append(pid);
    }
    return found;
}

} // namespace

std::optional<pid_t> processGroup(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<ProcFiles::Stat> stat = statOf(pid);
    if (!stat)
        return std::nullopt;
    return stat->processGroup;
}

QList<pid_t> members(pid_t group)
{
    if (group <= 0)
        return {};
    return filtered([group](const ProcFiles::Stat& stat) { return stat.processGroup == group; });
}

QList<pid_t> children(pid_t pid)
{
    if (pid <= 0)
        return {};
    return filtered([pid](const ProcFiles::Stat& stat) { return stat.parent == pid; });
}

QList<pid_t> allPIDs()
{
    QList<pid_t> found;
    ProcFiles::countOpen();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (*end == '\0' && pid > 0 && pid <= 0x3FFFFFFF)
            found.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace ProcessTable
