#include "Services/Remote/SSHConfigParser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A home folder with an .ssh folder, for configuration files written by the tests.
class ConfigFiles {
public:
    ConfigFiles() { QDir(m_home.path()).mkpath(QStringLiteral(".ssh")); }

    QString home() const { return m_home.path(); }
    QString path(const QString& relative) const { return QDir(m_home.path()).filePath(relative); }

    QString write(const QString& relative, const QByteArray& text) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    }

    QList<SSHConfigHost> read(const QByteArray& text) const
    {
        return SSHConfigParser::hosts(write(QStringLiteral(".ssh/config"), text), home());
    }

private:
    QTemporaryDir m_home;
};

QStringList aliases(const QList<SSHConfigHost>& hosts)
{
    QStringList result;
    for (const SSHConfigHost& host : hosts)
        result.append(host.alias);
    return result;
}

TEST(SSHConfigLines, SplitsKeywordsAndArguments)
{
    const struct {
        const char* line;
        const char* keyword;
        QStringList arguments;
    } cases[] = {
        {"Host alpha", "host", {"alpha"}},
        {"Host=alpha", "host", {"alpha"}},
        {"Host = alpha", "host", {"alpha"}},
        {"HOST  alpha", "host", {"alpha"}},
        {"Host == alpha", "host", {"=", "alpha"}},
        {"  HostName=host1 # note", "hostname", {"host1"}},
        {"HostName \"#x\"", "hostname", {"#x"}},
        {"HostName \"\"", "hostname", {""}},
        {"User ab\"c d\"e", "user", {"abc de"}},
        {"Host a\\b", "host", {"a\\b"}},
        {"Host a#b", "host", {"a#b"}},
        {"Port", "port", {}},
        {"\tHost \"open quote", "host", {"open quote"}},
    };
    for (const auto& c : cases) {
        const auto split = SSHConfigParser::split(QString::fromUtf8(c.line));
        ASSERT_TRUE(split) << c.line;
        EXPECT_EQ(split->first, QString::fromUtf8(c.keyword)) << c.line;
        EXPECT_EQ(split->second, c.arguments) << c.line;
    }
    for (const char* nothing : {"", "   ", "# comment", "  # indented comment", "= alpha"})
        EXPECT_FALSE(SSHConfigParser::split(QString::fromUtf8(nothing))) << nothing;
}

TEST(SSHConfigParser, RegistersOnlyPlainNamesAndKeepsTheFirstValues)
{
    ConfigFiles files;
    const QList<SSHConfigHost> hosts = files.read(
        "User global\n"
        "Host *\n  User everyone\n"
        "Host web !web-old *-dev db?\n  HostName web.example\n"
        "Host\n  User nobody\n"
        "Host a\n  User u1\n  Port ssh\n"
        "Host a b\n  User u2\n  Port 2200\n  HostName=h # note\n"
        "Match host a\n  User matched\n"
        "Host Web\n  ProxyJump NONE\n"
        "Host #x\n  User hidden\n");
    ASSERT_EQ(aliases(hosts), (QStringList{"web", "a", "b", "Web"}));
    EXPECT_EQ(hosts[0].hostName, QStringLiteral("web.example"));
    EXPECT_FALSE(hosts[0].user) << "nothing is inherited from Host *";
    EXPECT_EQ(hosts[1].user, QStringLiteral("u1"));
    EXPECT_EQ(hosts[1].port, 2200) << "an unreadable port leaves room for a later one";
    EXPECT_EQ(hosts[1].hostName, QStringLiteral("h"));
    EXPECT_EQ(hosts[2].user, QStringLiteral("u2"));
    EXPECT_EQ(hosts[2].port, 2200);
    EXPECT_EQ(hosts[3].proxyJump, QStringLiteral("NONE"));
    EXPECT_FALSE(hosts[3].detail());
}

TEST(SSHConfigParser, ReadsCarriageReturnsAndOtherLineBreaks)
{
    ConfigFiles files;
    const QList<SSHConfigHost> crlf = files.read("Host a\r\n  User u\r\n  Port 22\r\n");
    ASSERT_EQ(crlf.size(), 1);
    EXPECT_EQ(crlf[0].user, QStringLiteral("u"));
    EXPECT_EQ(crlf[0].port, 22);
    const QList<SSHConfigHost> separators = files.read("Host a\xe2\x80\xa8  User u\x0c" "Host b\x0b  User v");
    ASSERT_EQ(aliases(separators), (QStringList{"a", "b"}));
    EXPECT_EQ(separators[1].user, QStringLiteral("v"));
    // Not UTF-8, or missing: nothing.
    EXPECT_TRUE(files.read("Host a\xff\n").isEmpty());
    EXPECT_TRUE(SSHConfigParser::hosts(files.path(QStringLiteral("missing")), files.home()).isEmpty());
}

TEST(SSHConfigParser, IncludesFilesInOrderOnceAndInsideTheirBlock)
{
    ConfigFiles files;
    files.write(QStringLiteral(".ssh/config.d/b"), "Host fromB\n");
    files.write(QStringLiteral(".ssh/config.d/a"), "Host fromA\n");
    files.write(QStringLiteral("conf/user"), "User included\nHost other blockhost\n  User o\n  HostName inner\n");
    const QList<SSHConfigHost> hosts = files.read(
        "Include config.d/* config.d/a\n"
        "Host blockhost\n"
        "  Include ~/conf/user\n"
        "  Port 2022\n"
        "Include " + files.path(QStringLiteral(".ssh/config")).toUtf8() + " missing-file\n");
    // "other" is declared in a file the client reads only for blockhost: it is not a host.
    ASSERT_EQ(aliases(hosts), (QStringList{"fromA", "fromB", "blockhost"}));
    EXPECT_EQ(hosts[2].user, QStringLiteral("included"));
    EXPECT_EQ(hosts[2].hostName, QStringLiteral("inner"));
    EXPECT_EQ(hosts[2].port, 2022) << "after the Include line the block is the one before it";
}

TEST(SSHConfigParser, StopsIncludingBelowSixteenLevels)
{
    ConfigFiles files;
    // config includes f1, f1 includes f2 ... each file declares its own alias after its Include.
    for (int level = 1; level <= 18; ++level) {
        files.write(QStringLiteral(".ssh/f%1").arg(level),
                    QStringLiteral("Include f%2\nHost level%1\n").arg(level).arg(level + 1).toUtf8());
    }
    const QList<SSHConfigHost> hosts = files.read("Include f1\n");
    ASSERT_EQ(hosts.size(), 16);
    EXPECT_EQ(hosts.first().alias, QStringLiteral("level16"));

    // A file skipped for its depth is read when a shallower Include reaches it.
    const QList<SSHConfigHost> again = files.read("Include f1\nInclude f17\n");
    EXPECT_TRUE(aliases(again).contains(QStringLiteral("level18")));
    EXPECT_TRUE(aliases(again).contains(QStringLiteral("level17")));
}

TEST(SSHConfigHost, DetailLines)
{
    const struct {
        SSHConfigHost host;
        std::optional<QString> detail;
    } cases[] = {
        {{"x", "db01", "deploy", 2222, "bastion"}, QStringLiteral("deploy@db01:2222 via bastion")},
        {{"x", "db01", {}, 22, {}}, QStringLiteral("db01")},
        {{"x", {}, "deploy", {}, {}}, QStringLiteral("deploy")},
        {{"x", {}, {}, 2200, {}}, QStringLiteral("port 2200")},
        {{"x", {}, {}, {}, "bastion"}, QStringLiteral("via bastion")},
        {{"x", {}, {}, 22, "NONE"}, std::nullopt},
        {{"x", "", {}, {}, {}}, std::nullopt},
        {{"x", {}, {}, {}, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.host.detail(), c.detail) << c.host.alias.toStdString();
        EXPECT_EQ(SSHConfigHost::fromJson(c.host.toJson()), c.host);
    }
    EXPECT_FALSE(SSHConfigHost::fromJson(QJsonObject{{QStringLiteral("user"), QStringLiteral("u")}}));
}

// The real client's reading of the same files: `ssh -F FILE -G ALIAS` prints the settings it
// would use (it makes no connection).
struct SshSettings {
    QString hostName, user, port, proxyJump;
};

std::optional<SshSettings> sshSettings(const QString& ssh, const QString& config, const QString& alias)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ssh, {QStringLiteral("-F"), config, QStringLiteral("-G"), QStringLiteral("--"), alias});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return std::nullopt;
    SshSettings settings;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = line.left(space);
        const QString value = QString::fromUtf8(line.mid(space + 1));
        if (key == "hostname")
            settings.hostName = value;
        else if (key == "user")
            settings.user = value;
        else if (key == "port")
            settings.port = value;
        else if (key == "proxyjump")
            settings.proxyJump = value;
    }
    return settings;
}

TEST(SSHConfigParser, AgreesWithTheSshClient)
{
    const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    if (ssh.isEmpty())
        GTEST_SKIP() << "no ssh client";
    ConfigFiles files;
    const QString extra = files.write(QStringLiteral("elsewhere/extra.conf"),
                                      "Host extra1 extra2\n  HostName extra.example\n  Port 2201\n");
    const QByteArray corpus[] = {
        "Host db01\n  HostName db01.example.com\n  User deploy\n  Port 2222\n  ProxyJump bastion\n"
        "Host bastion\n  HostName 192.0.2.10\n",
        "Host a\n  User u1\nHost a b\n  User u2\n  Port 2200\n  HostName shared\n",
        "Host web !web-old *-dev db?\n  User webuser\nHost web-old\n  Port 2022\n",
        "Host=eq\n  HostName = eq.example\n  User=equser\r\nHost crlf\r\n  Port 2300\r\n",
        "Host jumpy\n  ProxyJump alice@hop1:2200,hop2\n  User \"spaced user\"\n",
        "Host first\n  Include " + extra.toUtf8() + "\nHost last\n  HostName last.example\n",
        "Host *\n  Include " + extra.toUtf8() + "\nHost extra1\n  User late\n",
        "Host extra?\n  Include " + extra.toUtf8() + "\nMatch all\n  Include " + extra.toUtf8() + "\n",
        "Host noport\n  Port 22\n  HostName np\nHost plain\n",
    };
    for (const QByteArray& text : corpus) {
        const QString config = files.write(QStringLiteral("corpus.conf"), text);
        const QList<SSHConfigHost> hosts = SSHConfigParser::hosts(config, files.home());
        ASSERT_FALSE(hosts.isEmpty()) << text.constData();
        const std::optional<SshSettings> defaults = sshSettings(ssh, QStringLiteral("/dev/null"), QStringLiteral("x"));
        ASSERT_TRUE(defaults);
        for (const SSHConfigHost& host : hosts) {
            const std::optional<SshSettings> real = sshSettings(ssh, config, host.alias);
            ASSERT_TRUE(real) << host.alias.toStdString();
            const QString context = host.alias + QStringLiteral(" in\n") + QString::fromUtf8(text);
            EXPECT_EQ(real->hostName, host.hostName.value_or(host.alias).toLower()) << context.toStdString();
            EXPECT_EQ(real->user, host.user.value_or(defaults->user)) << context.toStdString();
            EXPECT_EQ(real->port, QString::number(host.port.value_or(22))) << context.toStdString();
            EXPECT_EQ(real->proxyJump, host.proxyJump.value_or(QString())) << context.toStdString();
        }
    }
}

} // namespace
