#pragma once

#include <memory>
#include <sys/types.h>

// A process pinned by a pidfd taken when it was found, so that a signal sent later reaches
// that process or nothing: never another process that reused its id in the meantime.
//
// Move-only; the descriptor is closed on destruction. Shared as ProcessHandle::Shared where
// several owners (a detector, a delayed kill) keep the same process.
class ProcessHandle {
public:
    using Shared = std::shared_ptr<const ProcessHandle>;

    // A handle of the running process `pid`; null when it does not exist (or the kernel has
    // no pidfds, in which case nothing can be signalled safely).
    static Shared open(pid_t pid);

    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    pid_t pid() const { return m_pid; }

    // Whether the process still exists: signal 0 is accepted, or refused for lack of
    // permission only.
    bool exists() const;

    // Sends `signal` to the process; false when it has ended or may not be signalled.
    bool sendSignal(int signal) const;

private:
    ProcessHandle(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}

    pid_t m_pid;
    int m_pidfd;
};
