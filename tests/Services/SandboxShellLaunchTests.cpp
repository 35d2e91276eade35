// A real login zsh started by the controller, with and without the sandbox flag: the sandbox
// adds its arguments and variables, and without the flag nothing of it shows.
#include "Platform/AppPaths.h"
#include "Services/SandboxAskpassRequest.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStorage.h"
#include "Services/ShellLaunchEnvironment.h"
#include "Services/TerminalBootstrapConfiguration.h"
#include "Services/TerminalProcessController.h"
#include "support/ScopedSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<QByteArray> procEntries(pid_t pid, const char* file)
{
    QFile entries(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!entries.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = entries.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

struct LaunchCase {
    const char* name;
    bool sandboxed;
};

class SandboxShellLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(SandboxShellLaunch, argumentsAndEnvironmentFollowTheSandboxFlag)
{
    if (!QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        GTEST_SKIP() << "zsh is not installed";
    ScopedSandbox sandbox(GetParam().sandboxed);
    const QString support = AppPaths::applicationSupport();
    const auto configuration = TerminalBootstrapConfiguration::resolve(support, {}, QString());
    ASSERT_TRUE(configuration.has_value());
    ASSERT_TRUE(SessionStorage::bootstrapStorage(support, support + "/history.txt", configuration));

    QTemporaryDir work;
    TerminalProcessController controller(QDir(work.path()).canonicalPath(), configuration,
                                         TerminalFontChoice::systemMonospaced, 13, TerminalRendererMode::cpu);
    ASSERT_TRUE(controller.isShellRunning());
    const pid_t pid = controller.shellProcessIdentifier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !procEntries(pid, "cmdline").isEmpty() && procEntries(pid, "cmdline").first() == "-zsh"; }, 60000));

    const QList<QByteArray> arguments = procEntries(pid, "cmdline");
    const QList<QByteArray> environment = procEntries(pid, "environ");
    QList<QByteArray> expected;
    for (const QString& entry : ShellLaunchEnvironment::build(ShellLaunchEnvironment::current(controller.bootstrapConfiguration())))
        expected << QFile::encodeName(entry);
    EXPECT_EQ(environment, expected);

    const auto has = [&](const QByteArray& prefix) {
        return std::any_of(environment.begin(), environment.end(), [&](const QByteArray& e) { return e.startsWith(prefix); });
    };
    if (GetParam().sandboxed) {
        EXPECT_EQ(arguments, (QList<QByteArray>{"-zsh", "-il", "+m"}));
        EXPECT_TRUE(environment.contains("HOME=" + QFile::encodeName(SandboxFolderAccess::effectiveHomeDirectory())));
        EXPECT_TRUE(environment.contains("TMPDIR=" + QFile::encodeName(SandboxAskpassRequest::temporaryDirectory().value())));
        EXPECT_TRUE(environment.contains("SSH_ASKPASS=" + QFile::encodeName(SandboxAskpassRequest::scriptPath())));
        EXPECT_TRUE(environment.contains("SSH_ASKPASS_REQUIRE=force"));
    } else {
        EXPECT_EQ(arguments, (QList<QByteArray>{"-zsh", "-il"}));
        EXPECT_FALSE(has("SSH_ASKPASS"));
        // Without the flag the shell gets this process's own environment plus the terminal and
        // integration variables, and nothing else.
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QByteArray& entry : environment) {
            const QString name = QString::fromUtf8(entry.left(entry.indexOf('=')));
            if (name == "TERM" || name == "COLORTERM" || name == "ZDOTDIR" || name.startsWith("QUILLORA_"))
                continue;
            EXPECT_EQ(QFile::encodeName(own.value(name)), entry.mid(entry.indexOf('=') + 1)) << name.toStdString();
        }
    }
    controller.terminateShell();
}

INSTANTIATE_TEST_SUITE_P(Flag, SandboxShellLaunch,
                         ::testing::Values(LaunchCase{"sandboxed", true}, LaunchCase{"notSandboxed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
