#include "Services/Remote/RemoteClientDetector.h"
#include "support/PtyDriver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(RemoteClientDetector, recognisesClientProgramsByName)
{
    for (const char* name : {"ssh", "/usr/bin/ssh", "autossh", "mosh", "mosh-client"})
        EXPECT_TRUE(RemoteClientDetector::isRemoteClientProgram(name)) << name;
    for (const char* name : {"sshd", "sshfs", "/usr/bin/ssh-agent", "zsh", ""})
        EXPECT_FALSE(RemoteClientDetector::isRemoteClientProgram(name)) << name;
}

TEST(RemoteClientDetector, findsTheClientInTheShellsForegroundGroupAndPinsIt)
{
    QTemporaryDir folder;
    const QString client = folder.filePath("ssh");
    ASSERT_TRUE(QFile::link("/bin/sleep", client));

    PtyDriver shell;
    // A shell without job control keeps its commands in its own group, as in the sandbox.
    ASSERT_TRUE(shell.start("/bin/sh", {"-c", client + " 30; :"}));
    const pid_t shellPid = shell.process().pid();

    std::optional<DetectedRemoteClient> found;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        found = RemoteClientDetector::detect(shell.process().masterFd(), shellPid);
        return found.has_value();
    }, 5000));
    EXPECT_NE(found->processIdentifier, shellPid);
    EXPECT_EQ(found->arguments, (QStringList{client, "30"}));
    ASSERT_TRUE(found->handle);
    EXPECT_TRUE(found->handle->exists());

    EXPECT_FALSE(RemoteClientDetector::detect(-1, shellPid).has_value());
}

} // namespace
