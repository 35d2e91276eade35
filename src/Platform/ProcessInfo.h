#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// What /proc tells about one process: its name, its argument vector and its executable, and
// a fast scan for the members of a process group. Every read is a snapshot: a process that
// ends between two reads simply gives no answer to the second one.
//
// Pure functions of the process table; callable on any thread.
namespace ProcessInfo {

// The process's name as the kernel keeps it (/proc/PID/comm: the last path component of the
// program it executed, cut to 15 bytes), decoded as UTF-8 with repair; absent when unreadable.
std::optional<QString> name(pid_t pid);

// The argument vector, argument zero included (/proc/PID/cmdline), each argument decoded as
// UTF-8 with repair; absent when unreadable or empty (a kernel thread or a zombie).
std::optional<QStringList> arguments(pid_t pid);

// The path of the executable (/proc/PID/exe); absent when it cannot be read.
std::optional<QString> executable(pid_t pid);

// The process ids of process group `group`, ascending; empty for a group of 0 or less.
// Reads /proc/PID/stat with plain system calls and a stack buffer, and only where members can
// be: every member was created after the group's leader, so ids below the group's are skipped
// unless the kernel's id counter has wrapped since; a group scanned before is looked at again
// only in the ids handed out since (with an overlap) and its known members, with a full look at
// most every 10 seconds. So a probe stays cheap on a machine with thousands of processes.
// Between two scans of a group that are less than 10 s apart, a member created after the id
// counter wrapped all the way round and past the previous scan again is not seen.
QList<pid_t> groupMembers(pid_t group);

} // namespace ProcessInfo
