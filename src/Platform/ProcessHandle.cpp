/*
 * Wraps the pidfd system calls: open() obtains the descriptor, and the later calls address the
 * process through it, never by number.
 */
#include "Platform/ProcessHandle.h"

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

ProcessHandle::Shared ProcessHandle::open(pid_t pid)
{
    if (pid <= 0)
        return nullptr;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return nullptr;
    return Shared(new ProcessHandle(pid, pidfd));
}

ProcessHandle::~ProcessHandle()
{
    ::close(m_pidfd);
}

bool ProcessHandle::exists() const
{
    // Signal 0 delivers nothing; the kernel only makes its checks.
    return ::syscall(SYS_pidfd_send_signal, m_pidfd, 0, nullptr, 0) == 0 || errno == EPERM;
}

bool ProcessHandle::sendSignal(int signal) const
{
    return ::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0) == 0;
}
