#include "Platform/ProcessHandle.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProcessHandle, signalsOnlyTheProcessItWasTakenFor)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const ProcessHandle::Shared handle = ProcessHandle::open(child);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->pid(), child);
    EXPECT_TRUE(handle->exists());

    EXPECT_TRUE(handle->sendSignal(SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));

    // Collected: even if the id were reused now, the handle reaches nothing.
    EXPECT_FALSE(handle->exists());
    EXPECT_FALSE(handle->sendSignal(SIGTERM));
}

TEST(ProcessHandle, noHandleForAProcessThatDoesNotExist)
{
    EXPECT_FALSE(ProcessHandle::open(0));
    EXPECT_FALSE(ProcessHandle::open(-1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(ProcessHandle::open(child));
}

} // namespace
