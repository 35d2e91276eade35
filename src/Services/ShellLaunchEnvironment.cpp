#include "Services/ShellLaunchEnvironment.h"

#include "Platform/Terminal/TerminalEmulator.h"
#include "Services/SandboxAskpassRequest.h"
#include "Services/SandboxFolderAccess.h"

#include <QFile>
#include <QMap>

#include <algorithm>

#include <unistd.h>

namespace ShellLaunchEnvironment {

namespace {

QString withoutOneTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

bool isGeneratedStartupFolder(const QString& path)
{
    return withoutOneTrailingSlash(path).endsWith(QLatin1String("/Quillora/zsh-startup"));
}

} // namespace

bool isReadablePath(const QString& path)
{
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

QString originalStartupDirectory(const QProcessEnvironment& inherited, const QString& home,
                                 const std::function<bool(const QString&)>& isUsable)
{
    const QString zdotdir = inherited.value(QStringLiteral("ZDOTDIR"));
    if (zdotdir.isEmpty())
        return home;
    const auto usable = [&](const QString& path) { return isUsable ? isUsable(path) : isReadablePath(path); };
    if (isGeneratedStartupFolder(zdotdir)) {
        const QString original = inherited.value(QStringLiteral("QUILLORA_ORIGINAL_ZDOTDIR"));
        if (original.isEmpty() || isGeneratedStartupFolder(original))
            return home;
        return usable(original) ? original : home;
    }
    return usable(zdotdir) ? zdotdir : home;
}

QStringList build(const Inputs& inputs)
{
    QMap<QString, QString> variables;
    for (const QString& name : inputs.inherited.keys())
        variables.insert(name, inputs.inherited.value(name));

    variables.insert(QStringLiteral("TERM"), QString::fromLatin1(TerminalEmulator::terminalType));
    variables.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));

    if (inputs.isSandboxed) {
        variables.insert(QStringLiteral("HOME"), inputs.home);
        if (!inputs.temporaryDirectory.isEmpty())
            variables.insert(QStringLiteral("TMPDIR"), inputs.temporaryDirectory);
        if (!inputs.askpassScript.isEmpty()) {
            variables.insert(QStringLiteral("SSH_ASKPASS"), inputs.askpassScript);
            variables.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        }
    }

    if (inputs.configuration) {
        // The shell gets its nonce on a descriptor; one inherited from another session is not
        // passed on.
        variables.remove(QStringLiteral("QUILLORA_OSC_NONCE"));
        variables.insert(QStringLiteral("QUILLORA_ORIGINAL_ZDOTDIR"),
                         originalStartupDirectory(inputs.inherited, inputs.home, inputs.isUsable));
        const QMap<QString, QString> integration = inputs.configuration->environment();
        for (auto it = integration.cbegin(); it != integration.cend(); ++it)
            variables.insert(it.key(), it.value());
    }

    QStringList entries;
    entries.reserve(variables.size());
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        entries << it.key() + QLatin1Char('=') + it.value();
    std::sort(entries.begin(), entries.end());
    return entries;
}

Inputs current(const std::optional<TerminalBootstrapConfiguration>& configuration)
{
    Inputs inputs;
    inputs.inherited = QProcessEnvironment::systemEnvironment();
    inputs.home = SandboxFolderAccess::effectiveHomeDirectory();
    inputs.isSandboxed = SandboxFolderAccess::isSandboxed();
    if (inputs.isSandboxed) {
        inputs.temporaryDirectory = SandboxAskpassRequest::temporaryDirectory().value_or(QString());
        inputs.askpassScript = SandboxAskpassRequest::scriptPath();
    }
    inputs.configuration = configuration;
    inputs.isUsable = isReadablePath;
    return inputs;
}

} // namespace ShellLaunchEnvironment
