#include "support/LoopbackSshd.h"
#include "support/PtyDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopbackSshd, logsInWithoutAQuestionAndRunsTheForcedShell)
{
    LoopbackSshd sshd({.forceCommand = QStringLiteral("exec /bin/bash --noprofile --norc -i"), .passwordLogins = false});
    ASSERT_TRUE(sshd.isRunning()) << sshd.errorText().toStdString();
    PtyDriver shell;
    ASSERT_TRUE(shell.start("/usr/bin/ssh", sshd.sshArguments({"-tt"}).mid(1)));
    shell.sendLine("PS1='remote> '; echo \"shell=$0 port=${SSH_CONNECTION##* }\"");
    ASSERT_TRUE(shell.waitForOutput(QRegularExpression("shell=(\\S+) port=(\\d+)")));
    EXPECT_EQ(shell.lastMatch().captured(1), QStringLiteral("/bin/bash"));
    EXPECT_EQ(shell.lastMatch().captured(2).toInt(), sshd.port());
    shell.sendLine("exit");
    EXPECT_TRUE(shell.waitForExit());
}

} // namespace
