#include "Services/TerminalBootstrapConfiguration.h"

#include "Platform/Pty/PseudoTerminal.h"
#include "Platform/Resources.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// "<name>.<extension>" in `subfolder` of `folder`, then at its top level.
QString findInFolder(const QString& folder, const QString& fileName, const QString& subfolder = {})
{
    QStringList places;
    if (!subfolder.isEmpty())
        places << folder + QLatin1Char('/') + subfolder + QLatin1Char('/') + fileName;
    places << folder + QLatin1Char('/') + fileName;
    for (const QString& place : places) {
        const QFileInfo info(place);
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace

std::optional<TerminalBootstrapConfiguration> TerminalBootstrapConfiguration::resolve(
    const QString& appSupportDirectory, const QString& resourceFolder, const QString& systemAutosuggestionsScript)
{
    const auto find = [&](const QString& name, const QString& subfolder = {}) {
        if (!resourceFolder.isEmpty())
            return findInFolder(resourceFolder, name + QStringLiteral(".zsh"), subfolder);
        return Resources::path(name, QStringLiteral("zsh"), subfolder);
    };

    TerminalBootstrapConfiguration configuration;
    configuration.bootstrapScriptPath = find(QStringLiteral("quillora_bootstrap"));
    if (configuration.bootstrapScriptPath.isEmpty())
        return std::nullopt;

    configuration.autosuggestionsScriptPath = find(QStringLiteral("zsh-autosuggestions"), QStringLiteral("vendor"));
    if (configuration.autosuggestionsScriptPath.isEmpty() && !systemAutosuggestionsScript.isEmpty()) {
        const QFileInfo system(systemAutosuggestionsScript);
        if (system.isFile() && system.isReadable())
            configuration.autosuggestionsScriptPath = system.absoluteFilePath();
    }

    const QString support = QDir::cleanPath(appSupportDirectory);
    configuration.historyFilePath = support + QStringLiteral("/history/zsh_history");
    configuration.zshStartupDirectoryPath = support + QStringLiteral("/zsh-startup");
    configuration.nonce = makeNonce();
    return configuration;
}

QMap<QString, QString> TerminalBootstrapConfiguration::environment() const
{
    QMap<QString, QString> variables{
        {QStringLiteral("QUILLORA_HISTORY_FILE"), historyFilePath},
        {QStringLiteral("QUILLORA_BOOTSTRAP"), bootstrapScriptPath},
        {QStringLiteral("QUILLORA_OSC_NONCE_FD"), QString::number(PseudoTerminal::secretDescriptor)},
        {QStringLiteral("ZDOTDIR"), zshStartupDirectoryPath},
        {QStringLiteral("QUILLORA_SUGGESTION_PANEL_FLAG"), suggestionPanelFlagPath()},
    };
    if (!autosuggestionsScriptPath.isEmpty())
        variables.insert(QStringLiteral("QUILLORA_AUTOSUGGESTIONS_FILE"), autosuggestionsScriptPath);
    return variables;
}

QString TerminalBootstrapConfiguration::suggestionPanelFlagPath() const
{
    return zshStartupDirectoryPath + QStringLiteral("/suggestion-panel-on");
}

QString TerminalBootstrapConfiguration::makeNonce()
{
    QString nonce;
    nonce.reserve(32);
    for (int i = 0; i < 4; ++i)
        nonce += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return nonce;
}
