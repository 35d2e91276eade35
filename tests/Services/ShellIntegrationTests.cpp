// The real bootstrap script in a real login zsh on a pseudo-terminal: what the shell reports
// must come out of our scanner and message parser as the application will see it.
#include "Platform/AppPaths.h"
#include "Platform/PercentEncoding.h"
#include "Services/OSCSequenceScanner.h"
#include "Services/SessionStorage.h"
#include "Services/ShellLaunchEnvironment.h"
#include "Services/TerminalBootstrapConfiguration.h"
#include "Services/TerminalIntegrationMessage.h"
#include "Services/TerminalProcessController.h"
#include "support/PtyDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Message = TerminalIntegrationMessage;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ShellIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
            GTEST_SKIP() << "zsh is not installed";
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home");
        support = root.filePath("data/Quillora");
        QDir().mkpath(home);
    }

    // Resolves the shipped scripts (zsh-autosuggestions only when asked for), prepares the
    // support folder and starts "-zsh -il" with the environment a session gets and the nonce on
    // its descriptor (unless `withNonce` is false). `overrides` replace variables; a null value
    // removes one.
    void startShell(bool withAutosuggestions = false, const QMap<QString, QString>& overrides = {}, bool withNonce = true)
    {
        configuration = TerminalBootstrapConfiguration::resolve(
            support, {}, withAutosuggestions ? TerminalBootstrapConfiguration::defaultSystemAutosuggestionsScript : QString());
        ASSERT_TRUE(configuration.has_value()) << "the bootstrap script must ship";
        if (!withAutosuggestions)
            configuration->autosuggestionsScriptPath.clear();
        ASSERT_TRUE(SessionStorage::bootstrapStorage(support, support + "/history.txt", configuration));

        ShellLaunchEnvironment::Inputs inputs;
        for (const QString& entry : PtyDriver::defaultEnvironment())
            inputs.inherited.insert(entry.section('=', 0, 0), entry.section('=', 1));
        inputs.inherited.insert("HOME", home);
        inputs.home = home;
        inputs.configuration = configuration;
        inputs.isUsable = ShellLaunchEnvironment::isReadablePath;

        PseudoTerminal::LaunchOptions options;
        options.executable = "/bin/zsh";
        options.argv0 = "-zsh";
        options.arguments = {"-il"};
        options.environment = ShellLaunchEnvironment::build(inputs);
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
            options.environment.removeIf([&](const QString& entry) { return entry.startsWith(it.key() + '='); });
            if (!it.value().isNull())
                options.environment << it.key() + '=' + it.value();
        }
        if (withNonce)
            options.secretForDescriptor = configuration->nonce.toLatin1();
        options.workingDirectory = home;
        ASSERT_TRUE(shell.start(options));
    }

    QByteArray signedKey(const char* key) const
    {
        return QByteArray("\x1b]1337;") + key + '=' + configuration->nonce.toLatin1() + ':';
    }

    testing::AssertionResult waitForPrompt(int status)
    {
        return shell.waitForOutput(signedKey("QuilloraPrompt") + QByteArray::number(status) + '\x07');
    }

    // Every message and OSC 7 body in the output so far, through the application's parser.
    void collect(QList<Message>& messages, QStringList& directories) const
    {
        OSCSequenceScanner scanner;
        scanner.scan(shell.output(), [&](const QString& body, qsizetype) {
            if (body.startsWith("7;"))
                directories << body.mid(2);
            else if (const auto message = Message::parse(body, configuration->nonce))
                messages << *message;
        });
    }

    QTemporaryDir root;
    QString home;
    QString support;
    std::optional<TerminalBootstrapConfiguration> configuration;
    PtyDriver shell;
};

TEST_F(ShellIntegrationTest, reportsPromptsCommandsTheEditedLineAndTheDirectory)
{
    startShell();
    ASSERT_TRUE(shell.waitForOutput(QRegularExpression("\x1b\\]1337;QuilloraPrompt=[0-9a-f]{32}:\\d+\x07")));

    shell.send("true\r");
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("false\r");
    ASSERT_TRUE(waitForPrompt(1));

    // Anything can print a message; without the nonce it must count for nothing.
    const QByteArray forgery = "print -n '\\e]1337;QuilloraPrompt=7\\a\\e]1337;QuilloraCommand=:rm%20-rf\\a'";
    shell.send(forgery + "\r");
    ASSERT_TRUE(waitForPrompt(0));

    QDir(home).mkdir("dir with space");
    shell.send("cd 'dir with space'\r");
    ASSERT_TRUE(waitForPrompt(0));

    shell.send("ech");
    ASSERT_TRUE(shell.waitForOutput(signedKey("CurrentCommand") + "ech\x07"));
    shell.send("\x15" "exit\r");
    ASSERT_TRUE(shell.waitForExit());

    QList<Message> messages;
    QStringList directories;
    collect(messages, directories);

    // Commands and the statuses of the prompts that follow them, in order.
    QStringList events;
    for (const Message& message : messages) {
        if (const auto* command = message.as<Message::CommandExecuted>())
            events << "run " + command->command;
        else if (const auto* prompt = message.as<Message::Prompt>())
            events << "prompt " + (prompt->status ? QString::number(*prompt->status) : QString("?"));
    }
    ASSERT_FALSE(events.isEmpty());
    events.removeFirst(); // the first prompt
    EXPECT_EQ(events, (QStringList{"run true", "prompt 0", "run false", "prompt 1", "run " + QString::fromLatin1(forgery),
                                   "prompt 0", "run cd 'dir with space'", "prompt 0", "run exit"}));

    EXPECT_TRUE(messages.contains(Message{Message::CommandUpdate{"ech"}}));
    EXPECT_TRUE(messages.contains(Message{Message::CommandUpdate{""}}));

    const QString expectedDirectory = "file://" + QHostInfo::localHostName()
        + QString::fromLatin1(PercentEncoding::encode(QDir(home).filePath("dir with space").toUtf8()));
    ASSERT_FALSE(directories.isEmpty());
    EXPECT_EQ(directories.last(), expectedDirectory);

    QFile history(configuration->historyFilePath);
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(history.readAll());
    EXPECT_TRUE(QRegularExpression("(^|\n): \\d+:\\d+;true\n: \\d+:\\d+;false\n").match(text).hasMatch()) << text.toStdString();
}

TEST_F(ShellIntegrationTest, aUserZshenvThatMovesZdotdirKeepsBothItsFilesAndTheIntegration)
{
    const QString userFolder = home + "/.config/zsh";
    writeFile(home + "/.zshenv", "export ZDOTDIR=\"$HOME/.config/zsh\"\n");
    writeFile(userFolder + "/.zshrc", "PS1='user-prompt> '\nprecmd() { print -n '[user-hook]' }\n");
    writeFile(userFolder + "/.zlogin", "print -r -- user-zlogin\n");
    startShell(QFileInfo::exists(TerminalBootstrapConfiguration::defaultSystemAutosuggestionsScript));

    ASSERT_TRUE(shell.waitForOutput("user-zlogin"));
    ASSERT_TRUE(shell.waitForOutput("[user-hook]"));
    ASSERT_TRUE(shell.waitForOutput(signedKey("QuilloraPrompt") + "0\x07"));
    ASSERT_TRUE(shell.waitForOutput("user-prompt> "));

    shell.send("print -r -- \"Z=$ZDOTDIR\" \"AS=${+functions[_zsh_autosuggest_start]}\"\r");
    ASSERT_TRUE(shell.waitForOutput(signedKey("QuilloraCommand")));
    ASSERT_TRUE(shell.waitForOutput(QRegularExpression("Z=(\\S+) AS=(\\d)")));
    EXPECT_EQ(shell.lastMatch().captured(1), userFolder);
    if (!configuration->autosuggestionsScriptPath.isEmpty()) {
        EXPECT_EQ(shell.lastMatch().captured(2), "1");
    }
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("exit\r");
    EXPECT_TRUE(shell.waitForExit());
}

// zsh-autosuggestions' grey suggestion and the application's panel never show at once: the
// grey text is off while the panel's flag file exists and back from the prompt after it goes.
TEST_F(ShellIntegrationTest, theGreySuggestionIsOffWhileTheSuggestionPanelIsOn)
{
    if (!QFileInfo::exists(TerminalBootstrapConfiguration::defaultSystemAutosuggestionsScript))
        GTEST_SKIP() << "zsh-autosuggestions is not installed";
    startShell(true);
    const QString flag = configuration->suggestionPanelFlagPath();
    ASSERT_TRUE(waitForPrompt(0));
    // A command in the history for the plugin to suggest; its output is consumed with it.
    shell.send("print -r -- zzgrey''word-one\r");
    ASSERT_TRUE(waitForPrompt(0));

    // With the panel off, typing the start of the command shows the rest in grey.
    shell.send("print -r -- zzgrey''w");
    ASSERT_TRUE(shell.waitForOutput("ord-one"));
    shell.send("\x15");

    // The panel on: after the next prompt nothing is suggested in grey.
    writeFile(flag, QByteArray());
    shell.send("true\r");
    ASSERT_TRUE(waitForPrompt(0));
    const qsizetype typedAt = shell.output().size();
    shell.send("print -r -- zzgrey''w");
    // The line editor reports the whole line just before it draws it (with any grey text).
    ASSERT_TRUE(shell.waitForOutput(signedKey("CurrentCommand") + "print%20-r%20--%20zzgrey%27%27w\x07"));
    shell.send("\x15" "print -r -- marker-$((40+2)) switch=${+_ZSH_AUTOSUGGEST_DISABLED}\r");
    ASSERT_TRUE(shell.waitForOutput("marker-42 switch=1"));
    ASSERT_TRUE(waitForPrompt(0));
    EXPECT_FALSE(shell.output().mid(typedAt).contains("ord-one")) << shell.output().mid(typedAt).toStdString();

    // The panel off again: the grey text is back.
    ASSERT_TRUE(QFile::remove(flag));
    shell.send("true\r");
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("print -r -- zzgrey''w");
    ASSERT_TRUE(shell.waitForOutput("ord-one"));
    shell.send("\x15");

    // One the user switched off stays off when the panel comes and goes.
    shell.send("typeset -g _ZSH_AUTOSUGGEST_DISABLED\r");
    ASSERT_TRUE(waitForPrompt(0));
    writeFile(flag, QByteArray());
    shell.send("true\r");
    ASSERT_TRUE(waitForPrompt(0));
    ASSERT_TRUE(QFile::remove(flag));
    shell.send("true\r");
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("print -r -- off=${+_ZSH_AUTOSUGGEST_DISABLED}\r");
    ASSERT_TRUE(shell.waitForOutput("off=1"));
    shell.send("exit\r");
    EXPECT_TRUE(shell.waitForExit());
}

TEST_F(ShellIntegrationTest, aMissingBootstrapScriptWarnsAndTheShellRunsWithoutIntegration)
{
    startShell(false, {{"QUILLORA_BOOTSTRAP", root.filePath("gone.zsh")}});
    ASSERT_TRUE(shell.waitForOutput("Quillora: bootstrap script not found at " + root.filePath("gone.zsh").toUtf8()
                                    + "; shell integration is disabled."));
    shell.send("print -r -- done-$((6*7))\r");
    ASSERT_TRUE(shell.waitForOutput("done-42"));
    shell.send("exit\r");
    EXPECT_TRUE(shell.waitForExit());
    EXPECT_FALSE(shell.output().contains("\x1b]1337;"));
}

TEST_F(ShellIntegrationTest, theNonceAndTheHelpersStayOutOfTheEnvironmentOfEveryProgram)
{
    // The user's own .zshenv is the first file of theirs to run: by then the nonce's descriptor
    // is closed, so nothing the user's files start can read it either.
    writeFile(home + "/.zshenv", "env > \"$HOME/env-at-zshenv.txt\"\n"
                                 "[[ -e /proc/$$/fd/3 ]] && print -r -- open > \"$HOME/descriptor-at-zshenv.txt\"\n");
    startShell();
    ASSERT_TRUE(waitForPrompt(0));
    // The shell's own start environment stays readable in /proc as long as it runs.
    shell.send("tr '\\0' '\\n' < /proc/$$/environ > \"$HOME/shell-environ.txt\"; env > \"$HOME/env-in-session.txt\"; "
               "zsh -fc 'print -r -- child=${QUILLORA_OSC_NONCE-none}'\r");
    ASSERT_TRUE(shell.waitForOutput("child=none"));
    ASSERT_TRUE(waitForPrompt(0));
    // Messages are still signed, and work.
    shell.send("false\r");
    ASSERT_TRUE(waitForPrompt(1));
    shell.send("ech");
    ASSERT_TRUE(shell.waitForOutput(signedKey("CurrentCommand") + "ech\x07"));
    shell.send("\x15" "exit\r");
    ASSERT_TRUE(shell.waitForExit());
    EXPECT_FALSE(QFileInfo::exists(home + "/descriptor-at-zshenv.txt"));

    for (const char* name : {"env-at-zshenv.txt", "shell-environ.txt", "env-in-session.txt"}) {
        SCOPED_TRACE(name);
        QFile file(home + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray environment = file.readAll();
        EXPECT_TRUE(environment.contains("TERM=xterm-256color")) << environment.toStdString();
        EXPECT_FALSE(environment.contains("QUILLORA_OSC_NONCE="));
        EXPECT_FALSE(environment.contains(configuration->nonce.toLatin1()));
        if (QByteArray(name) == "shell-environ.txt") {
            EXPECT_TRUE(environment.contains("QUILLORA_OSC_NONCE_FD=3\n"));
        } else {
            EXPECT_FALSE(environment.contains("QUILLORA_OSC_NONCE_FD"));
        }
        if (QByteArray(name) == "env-in-session.txt") {
            EXPECT_FALSE(environment.contains("QUILLORA_")) << environment.toStdString();
        }
    }
}

TEST_F(ShellIntegrationTest, withoutItsNonceTheShellRunsSilently)
{
    struct Case {
        const char* name;
        QMap<QString, QString> overrides;
        bool withNonce;
    };
    const QList<Case> cases = {
        {"no descriptor open", {}, false},
        {"no variable naming the descriptor", {{"QUILLORA_OSC_NONCE_FD", QString()}}, true},
        // Descriptor 0 is the terminal: reading it would eat what the user types.
        {"the variable names the terminal", {{"QUILLORA_OSC_NONCE_FD", "0"}}, true},
        {"the variable is no number", {{"QUILLORA_OSC_NONCE_FD", "3;x"}}, true},
        // Left in the environment by a session of another launch.
        {"a nonce in the environment", {{"QUILLORA_OSC_NONCE", "00112233445566778899aabbccddeeff"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startShell(false, c.overrides, c.withNonce);
        shell.send("print -r -- done-$((6*7)) ${+QUILLORA_OSC_NONCE} ${+QUILLORA_OSC_NONCE_FD}\r");
        ASSERT_TRUE(shell.waitForOutput("done-42 0 0"));
        shell.send("exit\r");
        EXPECT_TRUE(shell.waitForExit());
        EXPECT_FALSE(shell.output().contains("\x1b]1337;")) << shell.output().toStdString();
        EXPECT_FALSE(shell.output().contains("descriptor")) << shell.output().toStdString();
        shell.clearOutput();
    }
}

// A sandboxed session's askpass helper is started by ssh, which hands it no descriptor: only
// there the shell exports the nonce, for the programs it starts. Its own start environment in
// /proc still holds no nonce.
TEST_F(ShellIntegrationTest, aSandboxedSessionExportsTheNonceForItsAskpassHelperOnly)
{
    const QString askpass = root.filePath("Resources/quillora_askpass.zsh");
    startShell(false, {{"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"}});
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("tr '\\0' '\\n' < /proc/$$/environ > \"$HOME/shell-environ.txt\"; "
               "zsh -fc 'print -r -- child=${QUILLORA_OSC_NONCE-none}'\r");
    ASSERT_TRUE(shell.waitForOutput("child=" + configuration->nonce.toLatin1()));
    ASSERT_TRUE(waitForPrompt(0));
    shell.send("exit\r");
    ASSERT_TRUE(shell.waitForExit());
    QFile file(home + "/shell-environ.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(configuration->nonce.toLatin1()));
}

QList<QByteArray> procEntries(pid_t pid, const char* entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

TEST(TerminalProcessControllerShell, runsALoginZshThatReportsThroughTheController)
{
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";
    const QString support = AppPaths::applicationSupport();
    const auto configuration = TerminalBootstrapConfiguration::resolve(support, {}, QString());
    ASSERT_TRUE(configuration.has_value());
    ASSERT_TRUE(SessionStorage::bootstrapStorage(support, support + "/history.txt", configuration));
    for (const QString& name : SessionStorage::zshStartupFileNames())
        EXPECT_TRUE(QFileInfo(QDir::homePath() + "/.local/share/Quillora/zsh-startup/" + name).isFile()) << name.toStdString();

    QTemporaryDir work;
    const QString canonicalWork = QDir(work.path()).canonicalPath();
    QDir(canonicalWork).mkdir("sub");
    TerminalProcessController controller(canonicalWork, configuration, TerminalFontChoice::systemMonospaced, 13,
                                         TerminalRendererMode::cpu);
    QList<std::optional<std::int32_t>> prompts;
    QStringList commands;
    QStringList directories;
    std::optional<int> exit;
    controller.onLocalPrompt = [&](std::optional<std::int32_t> status) { prompts << status; };
    controller.onCommandExecuted = [&](const QString& command) { commands << command; };
    controller.onDirectoryChange = [&](const QString& directory) { directories << directory; };
    controller.onProcessExit = [&](std::optional<int> status) { exit = status.value_or(-1); };
    ASSERT_TRUE(controller.isShellRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 60000));

    const pid_t pid = controller.shellProcessIdentifier();
    EXPECT_EQ(procEntries(pid, "cmdline"), (QList<QByteArray>{"-zsh", "-il"}));
    const QList<QByteArray> environment = procEntries(pid, "environ");
    EXPECT_TRUE(std::is_sorted(environment.begin(), environment.end()));
    const QByteArray startup = QFile::encodeName(configuration->zshStartupDirectoryPath);
    for (const QByteArray& expected : {QByteArray("TERM=xterm-256color"), QByteArray("COLORTERM=truecolor"), "ZDOTDIR=" + startup,
                                       "QUILLORA_ORIGINAL_ZDOTDIR=" + QFile::encodeName(QDir::homePath()),
                                       "QUILLORA_HISTORY_FILE=" + QFile::encodeName(configuration->historyFilePath),
                                       "QUILLORA_BOOTSTRAP=" + QFile::encodeName(configuration->bootstrapScriptPath),
                                       QByteArray("QUILLORA_OSC_NONCE_FD=3")})
        EXPECT_TRUE(environment.contains(expected)) << expected.toStdString();
    // The nonce came on descriptor 3, which the shell has read and closed.
    for (const QByteArray& entry : environment)
        EXPECT_FALSE(entry.contains(controller.bootstrapConfiguration()->nonce.toLatin1())) << entry.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/fd/3").arg(pid)));
    // The shell has a nonce of its own, not the one of the launch.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(controller.bootstrapConfiguration()->nonce).hasMatch());
    EXPECT_NE(controller.bootstrapConfiguration()->nonce, configuration->nonce);

    controller.sendUserEquivalentInput("cd sub\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return directories.contains(canonicalWork + "/sub") && prompts.size() >= 2; }, 60000));
    EXPECT_EQ(commands, QStringList{"cd sub"});
    EXPECT_EQ(controller.inputLedger().lastSubmittedLine, "cd sub");
    controller.sendUserEquivalentInput("false\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.size() >= 3; }, 60000));
    EXPECT_EQ(prompts.last(), 1);

    controller.sendUserEquivalentInput("exit 0\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exit.has_value(); }, 60000));
    EXPECT_EQ(*exit, 0);
    EXPECT_FALSE(controller.isShellRunning());
}

} // namespace
