#include "Services/Remote/SSHCommandLine.h"

#include <gtest/gtest.h>

namespace {

QStringList argv(const char* line)
{
    // Words separated by "|" so that words may hold spaces.
    return QString::fromUtf8(line).split(QLatin1Char('|'));
}

} // namespace

TEST(SSHCommandLine, ParsesArgumentVectors)
{
    struct Case {
        const char* words;
        const char* user; // nullptr: none
        const char* host;
        std::optional<int> port;
        const char* display;
    };
    const Case cases[] = {
        {"ssh|al@db1", "al", "db1", std::nullopt, "al@db1"},
        {"/usr/bin/ssh|-p|2222|db1", nullptr, "db1", 2222, "db1:2222"},
        {"ssh|-p2222|db1", nullptr, "db1", 2222, "db1:2222"},
        {"ssh|-vp2222|db1", nullptr, "db1", 2222, "db1:2222"},
        {"ssh|-p|22|db1", nullptr, "db1", 22, "db1"},
        {"ssh|-p|x|db1", nullptr, "db1", std::nullopt, "db1"},
        {"ssh|-p|2200|-p|x|db1", nullptr, "db1", std::nullopt, "db1"},
        {"ssh|-l|bob|al@db1", "al", "db1", std::nullopt, "al@db1"},
        {"ssh|-l|bob|db1", "bob", "db1", std::nullopt, "bob@db1"},
        {"ssh|-o|User=carol|db1", "carol", "db1", std::nullopt, "carol@db1"},
        {"ssh|-l|bob|-o|User=carol|db1", "bob", "db1", std::nullopt, "bob@db1"},
        {"ssh|-o|Port=2200|-o|Port=2300|db1", nullptr, "db1", 2200, "db1:2200"},
        {"ssh|ssh://al@[::1]:2200/path", "al", "::1", 2200, "al@::1:2200"},
        {"ssh|ssh://db1:", nullptr, "db1", std::nullopt, "db1"},
        {"ssh|ssh://db1:2222|-p|3333", nullptr, "db1", 2222, "db1:2222"},
        {"ssh|ssh://a:b:c", nullptr, "a:b:c", std::nullopt, "a:b:c"},
        {"ssh|db1:2200", nullptr, "db1:2200", std::nullopt, "db1:2200"},
        {"ssh|a@b@db1", "a@b", "db1", std::nullopt, "a@b@db1"},
        {"ssh|@db1", nullptr, "db1", std::nullopt, "db1"},
        {"ssh|--|-weird-host", nullptr, "-weird-host", std::nullopt, "-weird-host"},
        {"db1", nullptr, "db1", std::nullopt, "db1"},
        {"-|x", nullptr, "-", std::nullopt, "-"},
        {"ssh|-", nullptr, "-", std::nullopt, "-"},
    };
    for (const Case& c : cases) {
        const auto line = SSHCommandLine::parse(argv(c.words));
        ASSERT_TRUE(line.has_value()) << c.words;
        EXPECT_EQ(line->user, c.user ? std::optional<QString>(QString::fromUtf8(c.user)) : std::nullopt) << c.words;
        EXPECT_EQ(line->host, QString::fromUtf8(c.host)) << c.words;
        EXPECT_EQ(line->port, c.port) << c.words;
        EXPECT_EQ(line->destinationDisplay(), QString::fromUtf8(c.display)) << c.words;
    }

    for (const char* bad : {"ssh|-p", "ssh|-v", "ssh|--", "ssh|al@", "ssh", "ssh|", "ssh|ssh://", "ssh|ssh://al@/x", "ssh|ssh://[]:22"})
        EXPECT_FALSE(SSHCommandLine::parse(argv(bad)).has_value()) << bad;
    EXPECT_FALSE(SSHCommandLine::parse(QStringList()).has_value());
}

TEST(SSHCommandLine, KeepsOptionsFlagsJumpHostsAndTheRemoteCommand)
{
    const auto line = SSHCommandLine::parse(argv("ssh|-vA|-o|ServerAliveInterval 30|-oProxyJump=bastion|-J|jump1,jump2|"
                                                 "-o|ForwardAgent|-L|8080:localhost:80|db1|ls|-la"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->flags, (QSet<QChar>{QLatin1Char('v'), QLatin1Char('A')}));
    EXPECT_EQ(line->options, (QMap<QString, QString>{{QStringLiteral("serveraliveinterval"), QStringLiteral("30")},
                                                     {QStringLiteral("proxyjump"), QStringLiteral("bastion")},
                                                     {QStringLiteral("forwardagent"), QString()}}));
    EXPECT_EQ(line->jumpHosts, QStringLiteral("jump1,jump2"));
    EXPECT_EQ(line->remoteCommand, (QStringList{QStringLiteral("ls"), QStringLiteral("-la")}));

    const auto proxy = SSHCommandLine::parse(argv("ssh|-o|proxyjump = bastion |db1"));
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->jumpHosts, QStringLiteral("bastion"));
}

TEST(SSHCommandLine, TellsInteractiveAndTerminalSessionsApart)
{
    struct Case {
        const char* words;
        bool interactive;
        bool terminal;
    };
    const Case cases[] = {
        {"ssh|db1", true, true},
        {"ssh|-vA|db1|ls|-la", false, false},
        {"ssh|-t|db1|top", false, true},
        {"ssh|-t|-N|db1", false, false},
        {"ssh|-N|-L|8080:localhost:80|db1", false, false},
        {"ssh|-T|db1", false, false},
        {"ssh|-tT|db1", false, true},
        {"ssh|-f|db1", false, false},
        {"ssh|-G|db1", false, false},
        {"ssh|-V|db1", false, false},
        {"ssh|-s|db1|sftp", false, false},
        {"ssh|-o|RemoteCommand=none|db1", true, true},
        {"ssh|-o|RemoteCommand=NONE|db1", true, true},
        {"ssh|-o|RemoteCommand=tmux|db1", false, false},
        {"ssh|-t|-o|RemoteCommand=tmux|db1", false, true},
    };
    for (const Case& c : cases) {
        const auto line = SSHCommandLine::parse(argv(c.words));
        ASSERT_TRUE(line.has_value()) << c.words;
        EXPECT_EQ(line->isInteractiveSession(), c.interactive) << c.words;
        EXPECT_EQ(line->isTerminalSession(), c.terminal) << c.words;
    }
}

TEST(SSHCommandLine, ParsesTypedLines)
{
    const auto line = SSHCommandLine::parse(QStringLiteral("FOO=1 command ssh -p 22 al@db1"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->user, QStringLiteral("al"));
    EXPECT_EQ(line->host, QStringLiteral("db1"));
    EXPECT_EQ(line->port, 22);

    const auto quoted = SSHCommandLine::parse(QStringLiteral("/usr/bin/ssh -o 'User=a b' db1 'echo hi'"));
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(quoted->user, QStringLiteral("a b"));
    EXPECT_EQ(quoted->remoteCommand, QStringList{QStringLiteral("echo hi")});

    for (const char* bad : {"mosh db1", "echo ssh", "", "env", "sshx db1", "ssh"})
        EXPECT_FALSE(SSHCommandLine::parse(QString::fromUtf8(bad)).has_value()) << bad;
}
