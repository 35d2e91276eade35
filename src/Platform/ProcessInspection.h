#pragma once

#include "Platform/ProcessSnapshot.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <sys/types.h>

// The live process facts the activity metrics read, from /proc: one process's CPU time and
// memory, the other members of its process group, and its children. Stateless; safe on any
// thread; each call reads the system afresh. A process that has ended or cannot be read gives
// nothing or an empty list, never an error.
namespace ProcessInspection {

// CPU time (from /proc/<pid>/stat) and memory (from /proc/<pid>/status) of `pid`; absent
// when the process cannot be read.
std::optional<ProcessSnapshot> snapshot(pid_t pid);

// Clock ticks (the unit of /proc/<pid>/stat) in nanoseconds at `ticksPerSecond`, rounded to
// the nearest; the value unchanged for a rate of 0 or less.
std::uint64_t nanoseconds(std::uint64_t ticks, long ticksPerSecond);

// The other members of `pid`'s process group, ascending; empty when `pid` cannot be read,
// has group 0 or leads its group alone.
QList<pid_t> sameProcessGroupPIDs(pid_t pid);

// The children of `pid`, from the children lists of its threads
// (/proc/<pid>/task/<tid>/children). On a kernel built without those lists the process table
// is searched for processes whose parent is `pid`.
QList<pid_t> childPIDs(pid_t pid);

} // namespace ProcessInspection
