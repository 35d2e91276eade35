#include "Services/ShellLaunchEnvironment.h"
#include "Services/TerminalBootstrapConfiguration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(TerminalBootstrapConfiguration, resolvesTheScriptsAndTheSupportPaths)
{
    QTemporaryDir resources;
    const QString none = resources.filePath("no-such-system-copy.zsh");
    EXPECT_FALSE(TerminalBootstrapConfiguration::resolve("/data/Quillora", resources.path(), none).has_value());

    touch(resources.filePath("quillora_bootstrap.zsh"));
    auto configuration = TerminalBootstrapConfiguration::resolve("/data/Quillora/", resources.path(), none);
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->bootstrapScriptPath, resources.filePath("quillora_bootstrap.zsh"));
    EXPECT_EQ(configuration->historyFilePath, "/data/Quillora/history/zsh_history");
    EXPECT_EQ(configuration->zshStartupDirectoryPath, "/data/Quillora/zsh-startup");
    EXPECT_TRUE(configuration->autosuggestionsScriptPath.isEmpty());
    EXPECT_FALSE(configuration->environment().contains("QUILLORA_AUTOSUGGESTIONS_FILE"));
    EXPECT_FALSE(QFileInfo::exists("/data/Quillora"));

    // Autosuggestions: the vendor folder, then the top level, then the system's copy.
    const QString system = resources.filePath("system/zsh-autosuggestions.zsh");
    touch(system);
    EXPECT_EQ(TerminalBootstrapConfiguration::resolve("/s", resources.path(), system)->autosuggestionsScriptPath, system);
    touch(resources.filePath("zsh-autosuggestions.zsh"));
    EXPECT_EQ(TerminalBootstrapConfiguration::resolve("/s", resources.path(), system)->autosuggestionsScriptPath,
              resources.filePath("zsh-autosuggestions.zsh"));
    touch(resources.filePath("vendor/zsh-autosuggestions.zsh"));
    configuration = TerminalBootstrapConfiguration::resolve("/s", resources.path(), system);
    EXPECT_EQ(configuration->autosuggestionsScriptPath, resources.filePath("vendor/zsh-autosuggestions.zsh"));

    const QMap<QString, QString> environment = configuration->environment();
    EXPECT_EQ(environment.keys(), (QStringList{"QUILLORA_AUTOSUGGESTIONS_FILE", "QUILLORA_BOOTSTRAP", "QUILLORA_HISTORY_FILE",
                                               "QUILLORA_OSC_NONCE_FD", "QUILLORA_SUGGESTION_PANEL_FLAG", "ZDOTDIR"}));
    EXPECT_EQ(environment["ZDOTDIR"], "/s/zsh-startup");
    EXPECT_EQ(environment["QUILLORA_SUGGESTION_PANEL_FLAG"], "/s/zsh-startup/suggestion-panel-on");
    // Only the number of the descriptor that holds the nonce; the nonce itself is in no value.
    EXPECT_EQ(environment["QUILLORA_OSC_NONCE_FD"], "3");
    for (const QString& value : environment)
        EXPECT_FALSE(value.contains(configuration->nonce)) << value.toStdString();
}

TEST(TerminalBootstrapConfiguration, noncesAreLowercaseHexAndFreshEachTime)
{
    const QRegularExpression shape("^[0-9a-f]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString nonce = TerminalBootstrapConfiguration::makeNonce();
        EXPECT_TRUE(shape.match(nonce).hasMatch()) << nonce.toStdString();
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 50);
}

QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : entries)
        environment.insert(name, value);
    return environment;
}

TEST(ShellLaunchEnvironment, originalStartupDirectory)
{
    const QSet<QString> usable = {"/custom", "/custom/", "/kept"};
    const auto isUsable = [&](const QString& path) { return usable.contains(path); };
    struct Case {
        const char* name;
        QProcessEnvironment inherited;
        QString expected;
    };
    const QList<Case> cases = {
        {"no ZDOTDIR", environmentOf({}), "/home/u"},
        {"empty ZDOTDIR", environmentOf({{"ZDOTDIR", ""}}), "/home/u"},
        {"custom folder, trailing slash kept", environmentOf({{"ZDOTDIR", "/custom/"}}), "/custom/"},
        {"missing custom folder", environmentOf({{"ZDOTDIR", "/gone"}}), "/home/u"},
        {"started from one of our shells",
         environmentOf({{"ZDOTDIR", "/d/Quillora/zsh-startup"}, {"QUILLORA_ORIGINAL_ZDOTDIR", "/kept"}}), "/kept"},
        {"our folder with a trailing slash",
         environmentOf({{"ZDOTDIR", "/d/Quillora/zsh-startup/"}, {"QUILLORA_ORIGINAL_ZDOTDIR", "/kept"}}), "/kept"},
        {"our folder, no original", environmentOf({{"ZDOTDIR", "/d/Quillora/zsh-startup"}}), "/home/u"},
        {"our folder, original is ours too",
         environmentOf({{"ZDOTDIR", "/d/Quillora/zsh-startup"}, {"QUILLORA_ORIGINAL_ZDOTDIR", "/e/Quillora/zsh-startup/"}}),
         "/home/u"},
        {"our folder, original gone",
         environmentOf({{"ZDOTDIR", "/d/Quillora/zsh-startup"}, {"QUILLORA_ORIGINAL_ZDOTDIR", "/gone"}}), "/home/u"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellLaunchEnvironment::originalStartupDirectory(c.inherited, "/home/u", isUsable), c.expected) << c.name;
}

TerminalBootstrapConfiguration sampleConfiguration()
{
    TerminalBootstrapConfiguration configuration;
    configuration.historyFilePath = "/s/history/zsh_history";
    configuration.bootstrapScriptPath = "/r/quillora_bootstrap.zsh";
    configuration.zshStartupDirectoryPath = "/s/zsh-startup";
    configuration.nonce = "00112233445566778899aabbccddeeff";
    return configuration;
}

TEST(ShellLaunchEnvironment, integrationVariablesReplaceInheritedOnesAndEntriesAreSorted)
{
    ShellLaunchEnvironment::Inputs inputs;
    inputs.inherited = environmentOf({{"PATH", "/bin"}, {"TERM", "dumb"}, {"ZDOTDIR", "/custom"}, {"HOME", "/home/u"},
                                      {"QUILLORA_OSC_NONCE", "forged"}});
    inputs.home = "/home/u";
    inputs.isUsable = [](const QString& path) { return path == "/custom"; };
    inputs.configuration = sampleConfiguration();

    const QStringList entries = ShellLaunchEnvironment::build(inputs);
    EXPECT_EQ(entries, (QStringList{
                           "COLORTERM=truecolor",
                           "HOME=/home/u",
                           "PATH=/bin",
                           "QUILLORA_BOOTSTRAP=/r/quillora_bootstrap.zsh",
                           "QUILLORA_HISTORY_FILE=/s/history/zsh_history",
                           "QUILLORA_ORIGINAL_ZDOTDIR=/custom",
                           "QUILLORA_OSC_NONCE_FD=3",
                           "QUILLORA_SUGGESTION_PANEL_FLAG=/s/zsh-startup/suggestion-panel-on",
                           "TERM=xterm-256color",
                           "ZDOTDIR=/s/zsh-startup",
                       }));
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));

    // Without integration an inherited ZDOTDIR is passed on unchanged, with nothing added.
    inputs.configuration.reset();
    EXPECT_EQ(ShellLaunchEnvironment::build(inputs),
              (QStringList{"COLORTERM=truecolor", "HOME=/home/u", "PATH=/bin", "QUILLORA_OSC_NONCE=forged",
                           "TERM=xterm-256color", "ZDOTDIR=/custom"}));
}

TEST(ShellLaunchEnvironment, sandboxAddsHomeTemporaryFolderAndAskpass)
{
    ShellLaunchEnvironment::Inputs inputs;
    inputs.inherited = environmentOf({{"HOME", "/container/home"}, {"TMPDIR", "/container/tmp"}});
    inputs.home = "/home/u";
    inputs.temporaryDirectory = "/run/user/1000/quillora";

    EXPECT_EQ(ShellLaunchEnvironment::build(inputs),
              (QStringList{"COLORTERM=truecolor", "HOME=/container/home", "TERM=xterm-256color", "TMPDIR=/container/tmp"}));

    inputs.isSandboxed = true;
    EXPECT_EQ(ShellLaunchEnvironment::build(inputs),
              (QStringList{"COLORTERM=truecolor", "HOME=/home/u", "TERM=xterm-256color", "TMPDIR=/run/user/1000/quillora"}));

    inputs.askpassScript = "/r/quillora_askpass.zsh";
    const QStringList entries = ShellLaunchEnvironment::build(inputs);
    EXPECT_TRUE(entries.contains("SSH_ASKPASS=/r/quillora_askpass.zsh"));
    EXPECT_TRUE(entries.contains("SSH_ASKPASS_REQUIRE=force"));
}

} // namespace
