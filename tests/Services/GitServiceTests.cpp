#include "Platform/ManualClock.h"
#include "Services/GitService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

TEST(GitLogParsing, LinesBecomeCommitsWithTheSubjectWhole)
{
    const QString output = QStringLiteral(
        "\n  abcdef0123456789|Ada|ada@example.org|2 hours ago|Fix a | b parsing\n"
        "abc|Bob|bob@example.org|3 days ago|\n"
        "too|few|fields\n"
        "   \n"
        "1234567890|Eve|eve|x@y|now|shifted\n\n");
    const QList<GitCommit> commits = GitService::parseGitLogOutput(output);
    ASSERT_EQ(commits.size(), 3);
    EXPECT_EQ(commits.at(0), (GitCommit{"abcdef0123456789", "abcdef0", "Ada", "ada@example.org", "2 hours ago",
                                        "Fix a | b parsing"}));
    // An empty subject, and a hash shorter than seven characters.
    EXPECT_EQ(commits.at(1).message, QString());
    EXPECT_EQ(commits.at(1).shortHash, QStringLiteral("abc"));
    // A "|" in the e-mail address shifts the later fields (a documented limitation).
    EXPECT_EQ(commits.at(2).date, QStringLiteral("x@y"));
    EXPECT_EQ(commits.at(2).message, QStringLiteral("now|shifted"));
}

TEST(GitLogParsing, TheEnvironmentLosesEveryGitVariableAndNeverPrompts)
{
    QProcessEnvironment base;
    base.insert("PATH", "/usr/bin");
    base.insert("GIT_DIR", "/elsewhere");
    base.insert("GIT_PAGER", "evil");
    base.insert("HOME", "/home/real");
    const QProcessEnvironment env = GitService::environment(base, "/home/effective");
    EXPECT_EQ(env.value("PATH"), QStringLiteral("/usr/bin"));
    EXPECT_FALSE(env.contains("GIT_DIR"));
    EXPECT_FALSE(env.contains("GIT_PAGER"));
    EXPECT_EQ(env.value("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    EXPECT_EQ(env.value("HOME"), QStringLiteral("/home/effective"));
}

// Real repositories, with a "git" first on PATH that logs its arguments and environment
// before it runs the real git.
class GitServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        realGit = QStandardPaths::findExecutable(QStringLiteral("git"));
        if (realGit.isEmpty())
            GTEST_SKIP() << "git is not installed";
        ASSERT_TRUE(m_dir.isValid());
        bin = m_dir.filePath(QStringLiteral("bin"));
        log = m_dir.filePath(QStringLiteral("argv.log"));
        QDir().mkpath(bin);
        installWrapper(QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nenv >> '%1'\nexec '%2' \"$@\"\n").arg(log, realGit));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + m_oldPath);
        qputenv("GIT_DIR", "/nonexistent-repository");
    }

    void TearDown() override
    {
        if (!m_oldPath.isEmpty())
            qputenv("PATH", m_oldPath);
        qunsetenv("GIT_DIR");
    }

    void installWrapper(const QString& body)
    {
        QFile wrapper(bin + QStringLiteral("/git"));
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly | QIODevice::Truncate));
        wrapper.write("#!/bin/sh\n" + body.toUtf8());
        wrapper.close();
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A repository with `count` commits "commit 1"..., then `extra` commit messages.
    QString makeRepository(const QString& name, int count, const QByteArrayList& extra = {}, const QByteArray& after = {})
    {
        const QString repo = m_dir.filePath(name);
        QDir().mkpath(repo);
        QByteArray script = "set -e\ngit init -q .\ngit config user.name 'Test User'\ngit config user.email t@example.org\n"
                            "for i in $(seq 1 " + QByteArray::number(count) + "); do git commit -q --allow-empty -m \"commit $i\"; done\n";
        for (const QByteArray& message : extra)
            script += "printf '" + message + "' | git commit -q --allow-empty -F -\n";
        script += after;
        QProcess shell;
        shell.setWorkingDirectory(repo);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("GIT_DIR");
        env.insert("PATH", QString::fromUtf8(m_oldPath));
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)});
        EXPECT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
        return repo;
    }

    bool waitForResult(GitService& service)
    {
        return QTest::qWaitFor([&] { return !service.isFetching(); }, 30000);
    }

    QTemporaryDir m_dir;
    QString realGit;
    QString bin;
    QString log;
    QByteArray m_oldPath;
    ManualClock clock;
};

TEST_F(GitServiceTest, ShowsTheLatestFiftyCommitsWithTheExactCommandLine)
{
    const QString repo = makeRepository(QStringLiteral("my repo"), 60, {"Split a | b"});
    GitService service(&clock);
    service.showCommits(repo);
    EXPECT_TRUE(service.isFetching());
    EXPECT_EQ(service.repoName(), QStringLiteral("my repo"));
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.error(), std::nullopt);
    ASSERT_EQ(service.commits().size(), 50);
    EXPECT_EQ(service.commits().first().message, QStringLiteral("Split a | b"));
    EXPECT_EQ(service.commits().first().author, QStringLiteral("Test User"));
    EXPECT_EQ(service.commits().at(1).message, QStringLiteral("commit 60"));
    EXPECT_EQ(service.commits().first().shortHash.size(), 7);

    QFile logged(log);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logged.readAll()).split('\n');
    EXPECT_EQ(lines.mid(0, 7), (QStringList{"--no-pager", "log", "--no-show-signature", "--format=%H|%an|%ae|%ad|%s",
                                            "--date=relative", "-n", "50"}));
    EXPECT_TRUE(lines.contains("GIT_TERMINAL_PROMPT=0"));
    EXPECT_FALSE(lines.filter(QRegularExpression("^GIT_DIR=")).size());
}

TEST_F(GitServiceTest, FailuresCarryTheirTexts)
{
    const QString plain = m_dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(plain);
    GitService service(&clock);
    service.showCommits(plain);
    ASSERT_TRUE(waitForResult(service));
    ASSERT_TRUE(service.error());
    EXPECT_TRUE(service.error()->startsWith("git log failed with status 128: fatal: not a git repository")) << qPrintable(*service.error());
    EXPECT_TRUE(service.commits().isEmpty());

    // git prints the subject in Latin-1: bytes that are not UTF-8.
    const QString repo = makeRepository(QStringLiteral("bytes"), 1, {"caf\\303\\251"},
                                        "git config i18n.logOutputEncoding ISO-8859-1\n");
    service.showCommits(repo);
    EXPECT_EQ(service.error(), std::nullopt);
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.error(), GitService::parseFailedText);

    installWrapper(QStringLiteral("exit 3\n"));
    service.showCommits(repo);
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.error(), QStringLiteral("git log failed with status 3"));
}

TEST_F(GitServiceTest, ARunStillGoingAfterFiveSecondsTimesOut)
{
    const QString repo = makeRepository(QStringLiteral("slow"), 1);
    const QString started = m_dir.filePath(QStringLiteral("started"));
    installWrapper(QStringLiteral("touch '%1'\nexec sleep 60\n").arg(started));
    GitService service(&clock);
    service.showCommits(repo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 30000));
    clock.advance(4999ms);
    EXPECT_TRUE(service.isFetching());
    clock.advance(1ms);
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.error(), GitService::timedOutText);
}

TEST_F(GitServiceTest, OnlyTheLatestRequestIsApplied)
{
    const QString slowRepo = makeRepository(QStringLiteral("first"), 1);
    const QString fastRepo = makeRepository(QStringLiteral("second"), 2);
    const QString started = m_dir.filePath(QStringLiteral("started"));
    // The first run waits until the second has finished.
    installWrapper(QStringLiteral("if [ \"$(basename \"$PWD\")\" = first ]; then touch '%1'; while [ ! -f '%2' ]; do sleep 0.05; done; fi\n"
                                  "exec '%3' \"$@\"\n")
                       .arg(started, m_dir.filePath(QStringLiteral("release")), realGit));
    GitService service(&clock);
    service.showCommits(slowRepo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 30000));
    service.showCommits(fastRepo);
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.commits().size(), 2);
    QFile(m_dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
    // The first run ends too; its one commit must not replace the second folder's history.
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.findChildren<QProcess*>().isEmpty(); }, 30000));
    EXPECT_EQ(service.repoName(), QStringLiteral("second"));
    EXPECT_EQ(service.commits().size(), 2);
    EXPECT_FALSE(service.isFetching());
}

} // namespace
