#include "Platform/ManualClock.h"
#include "Services/GitService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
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
    EXPECT_EQ(env.value("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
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
        runShell(repo, script);
        return repo;
    }

    // Runs a shell script in `folder` with the real git first on PATH.
    void runShell(const QString& folder, const QByteArray& script)
    {
        QProcess shell;
        shell.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("GIT_DIR");
        env.insert("PATH", QString::fromUtf8(m_oldPath));
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)});
        EXPECT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    }

    // An executable script at `path` that creates `marker` when it runs.
    static void writeMarkerScript(const QString& path, const QString& marker)
    {
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The files named "marker-*" in the test's folder: what ran although it must not have.
    QStringList markers() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("marker-*")}, QDir::Files);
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
    EXPECT_TRUE(lines.contains("GIT_NO_LAZY_FETCH=1"));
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

TEST_F(GitServiceTest, ANewFetchEmptiesTheListAtOnce)
{
    const QString repo = makeRepository(QStringLiteral("two"), 2);
    GitService service(&clock);
    service.showCommits(repo);
    ASSERT_TRUE(waitForResult(service));
    ASSERT_EQ(service.commits().size(), 2);

    // The next run is held until the test has looked: the old history must be gone meanwhile.
    const QString started = m_dir.filePath(QStringLiteral("started"));
    const QString release = m_dir.filePath(QStringLiteral("release"));
    installWrapper(QStringLiteral("touch '%1'\nwhile [ ! -f '%2' ]; do sleep 0.05; done\nexec '%3' \"$@\"\n")
                       .arg(started, release, realGit));
    QSignalSpy commitsChanged(&service, &GitService::commitsChanged);
    service.showCommits(repo);
    EXPECT_TRUE(service.commits().isEmpty());
    EXPECT_EQ(commitsChanged.count(), 1);
    EXPECT_TRUE(service.isFetching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 30000));
    EXPECT_TRUE(service.commits().isEmpty());
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.commits().size(), 2);
}

// The status decides the text: a signal that killed git counts as its status, and only 15
// (SIGTERM, what the watchdog sends) reads as a time-out, whoever sent it.
TEST_F(GitServiceTest, AnExitOrASignalBecomesItsStatus)
{
    const QString repo = makeRepository(QStringLiteral("statuses"), 1);
    struct Case {
        const char* script;
        QString error;
    };
    const Case cases[] = {
        {"echo 'bad things' >&2\nexit 3\n", QStringLiteral("git log failed with status 3: bad things")},
        {"kill -KILL $$\n", QStringLiteral("git log failed with status 9")},
        {"echo 'segmentation fault' >&2\nkill -SEGV $$\n", QStringLiteral("git log failed with status 11: segmentation fault")},
        {"kill -TERM $$\n", GitService::timedOutText},
        {"exit 15\n", GitService::timedOutText},
    };
    GitService service(&clock);
    for (const Case& c : cases) {
        installWrapper(QString::fromLatin1(c.script));
        service.showCommits(repo);
        ASSERT_TRUE(waitForResult(service)) << c.script;
        EXPECT_EQ(service.error(), c.error) << c.script;
        EXPECT_TRUE(service.commits().isEmpty()) << c.script;
    }
}

// Repositories that name a command in their own configuration, each as a stranger's download
// could: the history is read without running any of it. The first four are checked against
// plain git first, so the fixture is known to run its command when git is not held back.
TEST_F(GitServiceTest, AHostileRepositoryRunsNothing)
{
    const QByteArray partialClone =
        "git commit -q --allow-empty -m second\n"
        "missing=$(git rev-parse HEAD~1)\n"
        "rm -f .git/objects/$(echo $missing | cut -c1-2)/$(echo $missing | cut -c3-)\n"
        "git config core.repositoryformatversion 1\n"
        "git config extensions.partialClone origin\n"
        "git config remote.origin.promisor true\n";
    const auto marker = [&](const char* name) { return QFile::encodeName(m_dir.filePath(QStringLiteral("marker-") + name)); };
    const QString gpg = m_dir.filePath(QStringLiteral("fake-gpg"));
    writeMarkerScript(gpg, m_dir.filePath(QStringLiteral("marker-gpg")));
    // A commit with a signature header, so that showing signatures would run gpg.program.
    const QByteArray signedCommit =
        "printf 'tree %s\\nparent %s\\nauthor A <a@b> 1700000000 +0000\\ncommitter A <a@b> 1700000000 +0000\\n"
        "gpgsig -----BEGIN PGP SIGNATURE-----\\n \\n AAAA\\n -----END PGP SIGNATURE-----\\n\\nsigned\\n' "
        "$(git rev-parse HEAD^{tree}) $(git rev-parse HEAD) > ../signed-commit\n"
        "git update-ref HEAD $(git hash-object -t commit -w ../signed-commit)\n"
        "git config log.showSignature true\n"
        "git config gpg.program '" + QFile::encodeName(gpg) + "'\n";

    struct Case {
        const char* name;
        QByteArray setup;
    };
    const Case cases[] = {
        {"ssh", partialClone + "git config remote.origin.url ssh://example.invalid/repository\n"
                               "git config core.sshCommand \"sh -c 'touch " + marker("ssh") + "' x\"\n"},
        {"ext", partialClone + "git config remote.origin.url 'ext::sh -c touch% " + marker("ext") + "'\n"
                               "git config protocol.ext.allow always\n"},
        {"uploadpack", partialClone + "git config remote.origin.url \"$PWD\"\n"
                                      "git config remote.origin.uploadpack \"sh -c 'touch " + marker("uploadpack") + "' x\"\n"
                                      "git config protocol.file.allow always\n"},
        {"gpg", signedCommit},
    };
    GitService service(&clock);
    for (const Case& c : cases) {
        const QString repo = makeRepository(QString::fromLatin1(c.name), 1, {}, c.setup);
        const QString ran = QString::fromUtf8(marker(c.name));
        runShell(repo, "git log --format=%H >/dev/null 2>&1 || true\n");
        ASSERT_TRUE(QFileInfo::exists(ran)) << c.name << ": the fixture no longer runs its command";
        QFile::remove(ran);

        service.showCommits(repo);
        ASSERT_TRUE(waitForResult(service)) << c.name;
        EXPECT_EQ(markers(), QStringList()) << c.name;
        for (const QString& left : markers())
            QFile::remove(m_dir.filePath(left));
    }
    EXPECT_TRUE(service.error() == std::nullopt) << "signatures are simply not shown";

    // Every other key that names a program, in one repository: none of them runs.
    QByteArray keys = "git config core.fsmonitor '" + QFile::encodeName(m_dir.filePath("fsmonitor")) + "'\n"
                      "git config core.hooksPath '" + QFile::encodeName(m_dir.filePath("hooks")) + "'\n";
    writeMarkerScript(m_dir.filePath(QStringLiteral("fsmonitor")), m_dir.filePath(QStringLiteral("marker-fsmonitor")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("hooks")));
    for (const char* hook : {"post-checkout", "post-index-change", "reference-transaction", "pre-auto-gc", "post-rewrite"})
        writeMarkerScript(m_dir.filePath(QStringLiteral("hooks/") + hook), m_dir.filePath(QStringLiteral("marker-hook-") + hook));
    for (const char* key : {"core.pager", "pager.log", "diff.external", "alias.log", "core.editor", "sequence.editor",
                            "core.askPass", "credential.helper", "core.sshCommand", "gpg.program"})
        keys += QByteArray("git config ") + key + " \"sh -c 'touch " + marker(key) + "' x\"\n";
    keys += "git config log.showSignature true\ngit config diff.noprefix true\n";
    service.showCommits(makeRepository(QStringLiteral("keys"), 3, {}, keys));
    ASSERT_TRUE(waitForResult(service));
    EXPECT_EQ(service.error(), std::nullopt);
    EXPECT_EQ(service.commits().size(), 3);
    EXPECT_EQ(markers(), QStringList());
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
