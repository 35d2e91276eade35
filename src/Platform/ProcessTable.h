#pragma once

#include <QList>

#include <optional>
#include <sys/types.h>

// The system's process table, read from /proc.
namespace ProcessTable {

// The ids of every process in process group `group`, ascending; empty for a group of 0 or
// less, or when /proc cannot be read.
QList<pid_t> members(pid_t group);

// The process group of `pid`, absent when the process cannot be read.
std::optional<pid_t> processGroup(pid_t pid);

// The ids of every process whose parent is `pid`, ascending, found by reading the whole table;
// empty for a pid of 0 or less. The slow road behind ProcessInspection::childPIDs, for kernels
// without the per-task children lists.
QList<pid_t> children(pid_t pid);

// The ids of every process on the machine (as far as this process's /proc shows them),
// ascending.
QList<pid_t> allPIDs();

} // namespace ProcessTable
