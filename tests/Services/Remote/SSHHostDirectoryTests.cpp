#include "Services/Remote/SSHHostDirectory.h"

#include "Services/Remote/SSHCommandLine.h"
#include "Services/Remote/ShellWords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(60 * minutes);
}

RemoteLaunchDescription launch(const QString& name, const QString& command, std::optional<QString> destination = {})
{
    return {name, command, std::move(destination)};
}

class HostDirectory : public testing::Test {
protected:
    QTemporaryDir folder;
    QString support() const { return QDir(folder.path()).filePath(QStringLiteral("support")); }
    QString file() const { return QDir(support()).filePath(QStringLiteral("ssh_recent_hosts.json")); }
    QString config() const { return QDir(folder.path()).filePath(QStringLiteral("config")); }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QByteArray readFile() const
    {
        QFile in(file());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    std::unique_ptr<SSHHostDirectory> open()
    {
        return std::make_unique<SSHHostDirectory>(support(), config(), folder.path());
    }
    static QStringList commands(const QList<SSHHostEntry>& entries)
    {
        QStringList result;
        for (const SSHHostEntry& entry : entries)
            result.append(entry.launchCommand);
        return result;
    }
};

TEST(HostLaunchCommands, ForTypedInput)
{
    const struct {
        const char* input;
        std::optional<QString> command;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"  alpha  ", QStringLiteral("ssh alpha")},
        {"deploy@alpha", QStringLiteral("ssh deploy@alpha")},
        {"alpha:2200", QStringLiteral("ssh alpha:2200")},
        {"host;x", QStringLiteral("ssh 'host;x'")},
        {"ssh", QStringLiteral("ssh")},
        {"SSH", QStringLiteral("ssh SSH")},
        {"mosh alpha", QStringLiteral("mosh alpha")},
        {"alpha -p 2200", QStringLiteral("alpha -p 2200")},
        {"'my host'", QStringLiteral("ssh 'my host'")},
        {"\"a b\"", QStringLiteral("ssh 'a b'")},
        {"=cmd", QStringLiteral("ssh '=cmd'")},
        {"$(reboot)", QStringLiteral("ssh '$(reboot)'")},
        // A word that begins with "-" is no option of ssh.
        {"-oProxyCommand=touch%20x", QStringLiteral("ssh -- -oProxyCommand=touch%20x")},
        {"'-oProxyCommand=touch x'", QStringLiteral("ssh -- '-oProxyCommand=touch x'")},
        {"-", QStringLiteral("ssh -- -")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSHHostDirectory::launchCommand(QString::fromUtf8(c.input)), c.command) << c.input;
    // A leading "=" is quoted (zsh would expand =word to a path); elsewhere it stays plain.
    EXPECT_EQ(ShellWords::quoted(QStringLiteral("=ls")), QStringLiteral("'=ls'"));
    EXPECT_EQ(ShellWords::quoted(QStringLiteral("a=b")), QStringLiteral("a=b"));
}

TEST(HostLaunchCommands, StoredCommandsDropPasswords)
{
    EXPECT_EQ(SSHHostDirectory::storableLaunchCommand(QStringLiteral("sshpass -p s3cret ssh db1")), QStringLiteral("sshpass ssh db1"));
    EXPECT_EQ(SSHHostDirectory::storableLaunchCommand(QStringLiteral("sshpass -ps3cret -e ssh db1")),
              QStringLiteral("sshpass -e ssh db1"));
    EXPECT_EQ(SSHHostDirectory::storableLaunchCommand(QStringLiteral("sshpass -f pwfile ssh -p 22 db1")),
              QStringLiteral("sshpass -f pwfile ssh -p 22 db1"));
    EXPECT_EQ(SSHHostDirectory::storableLaunchCommand(QStringLiteral("ssh -p 2200 db1")), QStringLiteral("ssh -p 2200 db1"));
}

TEST_F(HostDirectory, RecordsNewestFirstAndKeepsTwenty)
{
    auto directory = open();
    QSignalSpy changed(directory.get(), &SSHHostDirectory::recentsChanged);
    for (int i = 0; i < 21; ++i)
        directory->record(launch(QStringLiteral("h%1").arg(i), QStringLiteral("ssh h%1").arg(i)), at(i));
    ASSERT_EQ(directory->recents().size(), 20);
    EXPECT_EQ(directory->recents().first().launchCommand, QStringLiteral("ssh h20"));
    EXPECT_EQ(directory->recents().last().launchCommand, QStringLiteral("ssh h1")) << "the 21st dropped the last";
    EXPECT_EQ(changed.count(), 21);
    // The same command again moves to the front with its new name, destination and date.
    directory->record(launch(QStringLiteral("again"), QStringLiteral("ssh h5"), QStringLiteral("me@h5")), at(100));
    EXPECT_EQ(directory->recents().size(), 20);
    EXPECT_EQ(directory->recents().first(),
              (SSHHostDirectory::Recent{QStringLiteral("again"), QStringLiteral("ssh h5"), QStringLiteral("me@h5"), at(100)}));

    // Saved 0600 and read back the same.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(open()->recents(), directory->recents());
}

TEST_F(HostDirectory, WritesTheFileFormat)
{
    auto directory = open();
    directory->record(launch(QStringLiteral("alpha"), QStringLiteral("ssh alpha"), QStringLiteral("al/pha")),
                      QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC));
    const QJsonDocument document = QJsonDocument::fromJson(readFile());
    ASSERT_TRUE(document.isArray());
    const QJsonObject object = document.array().at(0).toObject();
    EXPECT_EQ(object.value(QStringLiteral("displayName")).toString(), QStringLiteral("alpha"));
    EXPECT_EQ(object.value(QStringLiteral("launchCommand")).toString(), QStringLiteral("ssh alpha"));
    EXPECT_EQ(object.value(QStringLiteral("destination")).toString(), QStringLiteral("al/pha"));
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("lastConnectedAt")).toDouble(), 60.5);
    EXPECT_FALSE(readFile().contains('\n')) << "compact";

    directory->removeRecent(QStringLiteral("ssh nothing"));
    EXPECT_EQ(directory->recents().size(), 1);
    directory->clearRecents();
    EXPECT_EQ(readFile(), QByteArray("[]"));
}

TEST_F(HostDirectory, ABadElementIsSkippedAndTheRestKept)
{
    writeFile(file(), R"([{"displayName":"a","launchCommand":"ssh a","lastConnectedAt":10},
                          {"displayName":"b","launchCommand":"ssh b"},
                          {"displayName":"c","launchCommand":"ssh c","destination":7,"lastConnectedAt":5},
                          {"displayName":"d","launchCommand":"ssh d","destination":"me@d","lastConnectedAt":1}])");
    auto directory = open();
    ASSERT_EQ(directory->recents().size(), 2);
    EXPECT_EQ(directory->recents()[0].launchCommand, QStringLiteral("ssh a"));
    EXPECT_EQ(directory->recents()[1].destination, QStringLiteral("me@d"));
    directory->record(launch(QStringLiteral("e"), QStringLiteral("ssh e")), at(0));
    EXPECT_EQ(open()->recents().size(), 3);
}

TEST_F(HostDirectory, AnUnreadableFileIsNeverOverwritten)
{
    // A folder in the file's place cannot be read (also for root); a file that appears there
    // during the run, as when the reason is fixed, is still left alone until the next start.
    QDir().mkpath(file());
    auto directory = open();
    EXPECT_TRUE(directory->recents().isEmpty());
    QDir().rmdir(file());
    writeFile(file(), R"([{"displayName":"a","launchCommand":"ssh a","lastConnectedAt":10}])");
    directory->record(launch(QStringLiteral("b"), QStringLiteral("ssh b")), at(0));
    EXPECT_EQ(directory->recents().size(), 1) << "kept in memory for the run";
    EXPECT_FALSE(directory->saveRecents());
    ASSERT_EQ(open()->recents().size(), 1);
    EXPECT_EQ(open()->recents().first().launchCommand, QStringLiteral("ssh a"));
}

TEST_F(HostDirectory, AnUndecodableFileIsKeptAsideBeforeItIsReplaced)
{
    writeFile(file(), "not json at all");
    auto directory = open();
    EXPECT_TRUE(directory->recents().isEmpty());
    directory->record(launch(QStringLiteral("c"), QStringLiteral("ssh c")), at(0));
    QFile aside(file() + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("not json at all"));
    EXPECT_EQ(open()->recents().size(), 1);
}

TEST_F(HostDirectory, MergesRecentsBeforeConfigurationAliases)
{
    writeFile(config(), "Host alpha\n  User deploy\nHost \"my host\" web-1\n  HostName db01\n"
                        "Host -oProxyCommand=touch%x \"-o ProxyCommand=x\"\n");
    auto directory = open();
    EXPECT_EQ(commands(directory->entries()), (QStringList{"ssh alpha", "ssh 'my host'", "ssh web-1",
                                                           "ssh -- -oProxyCommand=touch%x", "ssh -- '-o ProxyCommand=x'"}));
    // What the shell makes of such a command: the alias after "--", as one word.
    const QStringList words = ShellWords::split(commands(directory->entries()).value(4));
    EXPECT_EQ(words, (QStringList{"ssh", "--", "-o ProxyCommand=x"}));
    EXPECT_EQ(SSHCommandLine::parse(words)->host, QStringLiteral("-o ProxyCommand=x"));

    directory->record(launch(QStringLiteral("alpha"), QStringLiteral("ssh alpha")), at(1));
    directory->record(launch(QStringLiteral("beta"), QStringLiteral("ssh -p 2200 beta")), at(3));
    directory->record(launch(QStringLiteral("gamma"), QStringLiteral("ssh gamma"), QStringLiteral("me@gamma")), at(2));
    const QList<SSHHostEntry> entries = directory->entries();
    const QStringList expected{"ssh -p 2200 beta", "ssh gamma", "ssh alpha"};
    EXPECT_EQ(commands(entries).mid(0, 3), expected) << "recents by date, newest first";
    EXPECT_EQ(entries[0].detail, QStringLiteral("ssh -p 2200 beta"));
    EXPECT_EQ(entries[1].detail, QStringLiteral("me@gamma"));
    EXPECT_FALSE(entries[2].detail);
    EXPECT_TRUE(commands(entries).contains(QStringLiteral("ssh 'my host'")));
    EXPECT_TRUE(commands(entries).contains(QStringLiteral("ssh web-1")));
    EXPECT_EQ(commands(entries).count(QStringLiteral("ssh alpha")), 1) << "the recent stands for the alias";
    const SSHHostEntry web = entries.at(commands(entries).indexOf(QStringLiteral("ssh web-1")));
    EXPECT_EQ(web.source, SSHHostEntry::Source::config);
    EXPECT_EQ(web.detail, QStringLiteral("db01"));

    // Removing the recent brings the alias back, after all recents.
    directory->removeRecent(QStringLiteral("ssh alpha"));
    const QList<SSHHostEntry> after = directory->entries();
    EXPECT_EQ(after[2].launchCommand, QStringLiteral("ssh alpha"));
    EXPECT_EQ(after[2].detail, QStringLiteral("deploy"));

    // Filtering: trimmed, any case, on name, detail or command.
    EXPECT_EQ(commands(directory->entries(QStringLiteral("  ALP "))), QStringList{"ssh alpha"});
    EXPECT_EQ(commands(directory->entries(QStringLiteral("2200"))), QStringList{"ssh -p 2200 beta"});
    EXPECT_EQ(commands(directory->entries(QStringLiteral("me@"))), QStringList{"ssh gamma"});
    EXPECT_EQ(directory->entries(QStringLiteral(" \t")).size(), directory->entries().size());
}

TEST_F(HostDirectory, ReadsTheConfigurationAgainWhenAsked)
{
    auto directory = open();
    EXPECT_TRUE(directory->configHosts().isEmpty());
    QSignalSpy changed(directory.get(), &SSHHostDirectory::configHostsChanged);
    writeFile(config(), "Host newhost\n");
    directory->reloadConfiguration();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(directory->entries().size(), 1);
    EXPECT_EQ(directory->entries().first().name, QStringLiteral("newhost"));
    directory->reloadConfiguration();
    EXPECT_EQ(changed.count(), 1) << "no change, no signal";
}

} // namespace
