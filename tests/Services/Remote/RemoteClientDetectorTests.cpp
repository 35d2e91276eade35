/*
 * Checks which process of a terminal's foreground group is taken for the remote client, and that
 * its handle stays harmless once the process is gone. The table test passes invented process lists
 * straight to the detector through a reader. The fixture instead drives a real interactive bash on
 * a pty: runJob starts a job and records its process group, the test calls the detector, and
 * stopJob kills the group before the next job. The last test covers a shell without job control,
 * where the terminal descriptor gives no foreground group.
 */
#include "Platform/ProcessInfo.h"
#include "Services/Remote/RemoteClientDetector.h"
#include "support/PtyDriver.h"
#include "support/ScopedSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

using Kind = DetectedRemoteClient::Kind;

// A process table made of names and argument vectors; a missing entry is unreadable.
struct FakeTable {
    QMap<pid_t, QString> names;
    QMap<pid_t, QStringList> arguments;

    // The returned functions keep a pointer to this table, so the table must outlive the reader. A
    // pid without an entry yields nullopt, which stands for a process that could not be read, and
    // the third function gives an empty list for any pid.
    RemoteClientDetector::ProcessReader reader() const
    {
        return {
            [this](pid_t pid) { return names.contains(pid) ? std::optional(names.value(pid)) : std::nullopt; },
            [this](pid_t pid) {
                return arguments.contains(pid) ? std::optional(arguments.value(pid)) : std::nullopt;
            },
            [](pid_t) { return QList<pid_t>{}; },
        };
    }
};

DetectedRemoteClient client(Kind kind, pid_t pid, std::optional<QStringList> arguments,
                            std::optional<QStringList> launcher = std::nullopt)
{
    return {kind, pid, std::move(arguments), std::move(launcher), nullptr};
}

TEST(RemoteClientDetector, choosesTheClientAmongAGroupsMembers)
{
    const QStringList launcher{"/usr/bin/python3", "/sdk/lib/gcloud.py", "compute", "ssh", "vm1"};
    const QStringList interactive{"/usr/bin/ssh", "-t", "deploy@vm1"};
    const QStringList tunnel{"ssh", "-N", "-L", "8080:localhost:80", "db1"};
    // Each row holds a group leader, the members in the order they are offered, the process table
    // and the expected client. In "the tunnel is passed over", 302 carries -N and is skipped, 303
    // is chosen, and the arguments of leader 300 (bash) become the launcher's. In the last row the
    // leader is itself an ssh, so 901 is reported without launcher arguments.
    struct Case {
        const char* label;
        pid_t leader;
        QList<pid_t> members;
        FakeTable table;
        std::optional<DetectedRemoteClient> expected;
    } cases[] = {
        {"wrapper leader lends its arguments", 100, {100, 101},
         {{{100, "python3"}, {101, "ssh"}}, {{100, launcher}, {101, interactive}}},
         client(Kind::ssh, 101, interactive, launcher)},
        {"ssh as its own leader", 200, {200}, {{{200, "ssh"}}, {{200, interactive}}},
         client(Kind::ssh, 200, interactive)},
        {"the tunnel is passed over", 300, {303, 300, 302},
         {{{300, "bash"}, {302, "ssh"}, {303, "ssh"}}, {{300, {"bash", "wrap"}}, {302, tunnel}, {303, interactive}}},
         client(Kind::ssh, 303, interactive, QStringList{"bash", "wrap"})},
        {"only a tunnel", 400, {400, 401}, {{{400, "bash"}, {401, "ssh"}}, {{400, {"bash"}}, {401, tunnel}}},
         std::nullopt},
        {"unreadable arguments still name a client", 500, {500}, {{{500, "ssh"}}, {}}, client(Kind::ssh, 500, std::nullopt)},
        {"arguments that do not parse", 550, {550}, {{{550, "ssh"}}, {{550, {"ssh", "-p"}}}},
         client(Kind::ssh, 550, QStringList{"ssh", "-p"})},
        {"mosh launcher and mosh-client", 600, {600, 601},
         {{{600, "mosh"}, {601, "mosh-client"}}, {{600, {"mosh", "host"}}, {601, {"mosh-client", "-#", "host"}}}},
         client(Kind::mosh, 601, QStringList{"mosh-client", "-#", "host"}, QStringList{"mosh", "host"})},
        {"names compare exactly", 700, {700, 701, 702},
         {{{700, "SSH"}, {701, "sshd"}, {702, "ssh-agent"}}, {{700, interactive}, {701, interactive}, {702, interactive}}},
         std::nullopt},
        {"a leader outside the members", 800, {801}, {{{801, "ssh"}}, {{800, {"wrapper"}}, {801, interactive}}},
         client(Kind::ssh, 801, interactive, QStringList{"wrapper"})},
        {"an ssh leader lends nothing to a later client", 900, {900, 901},
         {{{900, "ssh"}, {901, "ssh"}}, {{900, tunnel}, {901, interactive}}}, client(Kind::ssh, 901, interactive)},
    };
    for (const Case& c : cases) {
        const RemoteClientDetector::ProcessReader reader = c.table.reader();
        EXPECT_EQ(RemoteClientDetector::detect(c.leader, c.members, reader), c.expected) << c.label;
    }
}

// A real interactive bash on its own pty; jobs it starts get their own process group and
// the terminal's foreground.
class RealClientDetection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // bash started under the name "ssh": the process table names it ssh and its argument
        // vector is whatever the test gives it, so it passes for any ssh command line while
        // running `sleep` as its command.
        ASSERT_TRUE(QFile::link("/bin/bash", path("ssh")));
        // The trailing colon keeps bash from replacing itself with sleep, so a process named ssh
        // remains as its parent. To the real ssh, -c also takes a value, so the same line reads as
        // a valid ssh command with the host after it.
        writeScript("deploy-wrapper", "\"$D/ssh\" -c 'sleep 600; :' -N tunnel@db1 &\n"
                                      "\"$D/ssh\" -c 'sleep 600; :' deploy@db1\n");
        writeScript("tunnel-only", "\"$D/ssh\" -c 'sleep 600; :' -N tunnel@db1\n");
        ASSERT_TRUE(m_shell.start("/bin/bash", {"--norc", "--noprofile", "-i"}));
        m_shell.sendLine("PS1='ready> '; D=" + m_folder.path().toUtf8());
        // The text shows up twice, first in the echo of the typed assignment and then as the new
        // prompt, hence two waits.
        ASSERT_TRUE(m_shell.waitForOutput("ready> "));
        ASSERT_TRUE(m_shell.waitForOutput("ready> "));
    }

    void TearDown() override
    {
        stopJob();
    }

    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    void writeScript(const QString& name, const QByteArray& body)
    {
        QFile script(path(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // D is set but not exported in the interactive shell, so each script works out its own
        // folder from its path.
        script.write("#!/bin/bash\nD=\"$(dirname \"$0\")\"\n" + body + "wait\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    pid_t shellPid() { return m_shell.process().pid(); }
    int terminal() { return m_shell.process().masterFd(); }

    // Types `line` and waits until its job holds the foreground with `clients` processes named
    // ssh in it, each running its sleep (so that none is caught between fork and exec).
    ::testing::AssertionResult runJob(const QByteArray& line, int clients)
    {
        m_shell.sendLine(line);
        const bool running = QTest::qWaitFor([&] {
            const pid_t group = ::tcgetpgrp(terminal());
            // No foreground group, or the shell's own, means that the job has not taken the
            // terminal yet.
            if (group <= 0 || group == shellPid())
                return false;
            int named = 0;
            int sleeping = 0;
            for (const pid_t member : ProcessInfo::groupMembers(group)) {
                const std::optional<QString> name = ProcessInfo::name(member);
                // A process that vanished in the meantime has no name; the empty optional equals
                // neither text and counts as zero.
                named += name == QStringLiteral("ssh") ? 1 : 0;
                sleeping += name == QStringLiteral("sleep") ? 1 : 0;
            }
            if (named < clients || sleeping < clients)
                return false;
            // Recorded only once the job is complete, since stopJob signals whatever group is
            // stored here.
            m_job = group;
            return true;
        }, 10000);
        return running ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "job did not start: " << line.constData();
    }

    // Kills the job's whole process group (the test started it) and waits for the prompt.
    void stopJob()
    {
        // TearDown calls this again after tests that stopped their own job. The check matters:
        // with a group of 0, kill would signal the test's own process group.
        if (m_job <= 0)
            return;
        ::kill(-m_job, SIGKILL);
        m_job = 0;
        // The shell takes the terminal back after it has noticed the job's end, so the killed
        // processes it started are collected by then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::tcgetpgrp(terminal()) == shellPid(); }, 60000));
    }

    QTemporaryDir m_folder;
    PtyDriver m_shell;
    pid_t m_job = 0;
};

TEST_F(RealClientDetection, findsExactlyTheInteractiveClient)
{
    EXPECT_FALSE(RemoteClientDetector::detect(terminal(), shellPid())) << "the shell itself is in the foreground";
    EXPECT_FALSE(RemoteClientDetector::detect(-1, shellPid()));

    ASSERT_TRUE(runJob("\"$D/ssh\" -c 'sleep 600; :' -p 2222 deploy@db1", 1));
    std::optional<DetectedRemoteClient> direct = RemoteClientDetector::detect(terminal(), shellPid());
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->kind, Kind::ssh);
    // The job is a single command, so the client is also the group's leader and its pid equals the
    // group id.
    EXPECT_EQ(direct->processIdentifier, m_job);
    EXPECT_EQ(direct->arguments, (QStringList{path("ssh"), "-c", "sleep 600; :", "-p", "2222", "deploy@db1"}));
    EXPECT_FALSE(direct->launcherArguments);
    ASSERT_TRUE(direct->handle);
    stopJob();

    ASSERT_TRUE(runJob("\"$D/deploy-wrapper\" --zone z1", 2));
    const std::optional<DetectedRemoteClient> wrapped = RemoteClientDetector::detect(terminal(), shellPid());
    ASSERT_TRUE(wrapped);
    // Here the leader is the bash running the script and the client is one of its children. The
    // tunnel is started first, yet the arguments below must be those of the deploy@db1 process.
    EXPECT_NE(wrapped->processIdentifier, m_job);
    EXPECT_EQ(wrapped->arguments, (QStringList{path("ssh"), "-c", "sleep 600; :", "deploy@db1"}));
    // The kernel starts a script through its interpreter line, so the vector begins with /bin/bash
    // and the script's path, followed by the typed arguments.
    EXPECT_EQ(wrapped->launcherArguments, (QStringList{"/bin/bash", path("deploy-wrapper"), "--zone", "z1"}));
    stopJob();

    ASSERT_TRUE(runJob("\"$D/tunnel-only\"", 1));
    EXPECT_FALSE(RemoteClientDetector::detect(terminal(), shellPid())) << "a tunnel is not a client";
    stopJob();
}

TEST_F(RealClientDetection, aClientThatEndedIsNeverSignalled)
{
    ASSERT_TRUE(runJob("\"$D/ssh\" -c 'sleep 600; :' deploy@db1", 1));
    const std::optional<DetectedRemoteClient> found = RemoteClientDetector::detect(terminal(), shellPid());
    // The handle is kept across stopJob: it was taken while the process lived and must notice that
    // the process is gone, even if its number is given out again.
    ASSERT_TRUE(found && found->handle);
    EXPECT_TRUE(found->handle->exists());
    stopJob(); // killed and reaped by the shell: its pid is free for reuse

    EXPECT_FALSE(found->handle->exists());
    EXPECT_FALSE(found->handle->sendSignal(SIGTERM));
    // Signal 0 delivers nothing under POSIX and only asks whether a process exists; that must fail
    // here as well.
    EXPECT_FALSE(found->handle->sendSignal(0));
}

TEST(RemoteClientDetectorSandbox, looksInTheShellsOwnGroupWhenTheTerminalRefuses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::link("/bin/bash", folder.filePath("ssh")));
    PtyDriver shell;
    // Without job control the shell's commands stay in its own group, as under the launcher.
    ASSERT_TRUE(shell.start("/bin/sh", {"-c", folder.filePath("ssh") + " -c 'sleep 600; :' db1; :"}));
    // The final colon in the command keeps sh alive as the parent, so this pid remains that of the
    // shell and of its group.
    const pid_t shellPid = shell.process().pid();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0); // not a terminal: tcgetpgrp refuses it

    EXPECT_FALSE(RemoteClientDetector::detect(pipeFds[0], shellPid)) << "outside the sandbox";
    {
        // The sandbox setting lasts for this block only. The same call that found nothing above
        // now has to look in the shell's group.
        ScopedSandbox sandbox;
        std::optional<DetectedRemoteClient> found;
        // Caught in the middle of its exec, the client may not show its arguments yet.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            found = RemoteClientDetector::detect(pipeFds[0], shellPid);
            return found.has_value() && found->arguments.has_value();
        }, 60000));
        // The expectation above does not stop the test, so an empty result is guarded here and the
        // clean-up below still runs.
        if (found) {
            EXPECT_EQ(found->arguments, (QStringList{folder.filePath("ssh"), "-c", "sleep 600; :", "db1"}));
        }
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::kill(-shellPid, SIGKILL);
}

} // namespace
