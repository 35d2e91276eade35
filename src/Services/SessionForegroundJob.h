#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// What runs in the foreground of a session's terminal other than the idle shell, found before
// a session is closed or the application quits.
struct SessionForegroundJob {
    // The job's process, or its process group leader.
    pid_t processIdentifier = 0;
    // A short name for it, at most 32 characters.
    QString name;

    // The foreground job of the pseudo-terminal whose master is `terminalFd` and whose shell is
    // `shellPid`: the terminal's foreground process group when that is not the shell's. When
    // the terminal reports no foreground group, inside the sandbox (where the shell runs
    // without job control and commands stay in its group) the lowest process of the shell's
    // group other than the shell; outside it, none.
    static std::optional<SessionForegroundJob> resolve(int terminalFd, pid_t shellPid);
    // resolve() with the sandbox decided by the caller.
    static std::optional<SessionForegroundJob> resolve(int terminalFd, pid_t shellPid, bool sandboxed);

    // The process's name, trimmed; one longer than 32 characters is cut to 31 and "…";
    // "a command" when the name cannot be read or is empty.
    static QString displayName(pid_t pid);
    // The display rule of displayName() applied to a name as read.
    static QString displayName(const std::optional<QString>& processName);

    // The name of a process: its command name, or, where the kernel cut that name short, the
    // full name of its executable or first argument that it abbreviates. Absent when the
    // process cannot be read.
    static std::optional<QString> processName(pid_t pid);

    friend bool operator==(const SessionForegroundJob&, const SessionForegroundJob&) = default;
};
