#include "Platform/ProcessTable.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <optional>

namespace ProcessTable {

std::optional<pid_t> processGroup(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (comm) state ppid pgrp ...": the name may hold spaces and parentheses, so the
    // fields are counted from the last ")".
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (fields.size() < 3)
        return std::nullopt;
    bool ok = false;
    const long group = fields.at(2).toLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<pid_t>(group);
}

QList<pid_t> members(pid_t group)
{
    QList<pid_t> found;
    if (group <= 0)
        return found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        bool ok = false;
        const long pid = QByteArray(entry->d_name).toLong(&ok);
        if (!ok || pid <= 0)
            continue;
        if (processGroup(static_cast<pid_t>(pid)) == group)
            found.append(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace ProcessTable
