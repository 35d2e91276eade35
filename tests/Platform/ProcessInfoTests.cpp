#include "Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A shell leading its own process group, which starts two more members when told to.
TEST(ProcessInfo, aGroupScanSeesMembersStartedAfterAnEarlierScan)
{
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t leader = ::fork();
    if (leader == 0) {
        ::setpgid(0, 0);
        ::dup2(go[0], 0);
        ::close(go[1]);
        ::execl("/bin/sh", "sh", "-c", "read x; sleep 600 & sleep 600 & wait", nullptr);
        ::_exit(127);
    }
    ::setpgid(leader, leader);
    ::close(go[0]);
    QDeadlineTimer started(10000);
    while (ProcessInfo::name(leader) != QStringLiteral("sh") && !started.hasExpired())
        QThread::msleep(2); // until the child has executed the shell

    EXPECT_EQ(ProcessInfo::groupMembers(leader), QList<pid_t>{leader});
    EXPECT_EQ(ProcessInfo::name(leader), QStringLiteral("sh"));
    EXPECT_EQ(ProcessInfo::arguments(leader), (QStringList{"sh", "-c", "read x; sleep 600 & sleep 600 & wait"}));
    EXPECT_EQ(ProcessInfo::executable(leader), QStringLiteral("/usr/bin/dash"));

    ASSERT_EQ(::write(go[1], "\n", 1), 1);
    QList<pid_t> members;
    // Longer than the interval of the full rescans, which find a member the quick probe missed.
    QDeadlineTimer deadline(25000);
    while ((members = ProcessInfo::groupMembers(leader)).size() < 3 && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(members.size(), 3);
    // Process ids wrap around (at 32768 on many systems), so a member's id may be below the
    // leader's.
    ASSERT_TRUE(members.removeOne(leader));
    for (const pid_t member : std::as_const(members)) {
        // A member is found as soon as the shell forks it, before it has executed "sleep".
        while (ProcessInfo::name(member) != QStringLiteral("sleep") && !deadline.hasExpired())
            QThread::msleep(2);
        EXPECT_EQ(ProcessInfo::name(member), QStringLiteral("sleep"));
    }
    EXPECT_TRUE(ProcessInfo::groupMembers(0).isEmpty());

    ::kill(-leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ::close(go[1]);
    EXPECT_FALSE(ProcessInfo::name(leader));
}

} // namespace
