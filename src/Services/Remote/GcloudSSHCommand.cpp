#include "Services/Remote/GcloudSSHCommand.h"

#include "Services/Remote/ShellWords.h"

#include <QSet>

namespace {

QString lastPathComponent(const QString& word)
{
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isOption(const QString& word)
{
    return word.startsWith(QLatin1Char('-'));
}

// Long options whose value is the next word when written without "=".
const QSet<QString>& valueFlags()
{
    static const QSet<QString> flags{
        QStringLiteral("--zone"), QStringLiteral("--project"), QStringLiteral("--command"),
        QStringLiteral("--ssh-flag"), QStringLiteral("--ssh-key-file"), QStringLiteral("--container"),
        QStringLiteral("--account"), QStringLiteral("--configuration"),
        QStringLiteral("--impersonate-service-account"), QStringLiteral("--region"), QStringLiteral("--worker"),
        QStringLiteral("--strict-host-key-checking"), QStringLiteral("--ssh-key-expire-after"),
        QStringLiteral("--verbosity"), QStringLiteral("--format"), QStringLiteral("--flags-file"),
        QStringLiteral("--network"), QStringLiteral("--dest-group"),
    };
    return flags;
}

} // namespace

std::optional<GcloudSSHCommand> GcloudSSHCommand::parse(const QString& commandLine)
{
    const QStringList words = ShellWords::split(commandLine);
    const std::optional<qsizetype> program = ShellWords::indexOfProgram(words);
    if (!program || lastPathComponent(words.at(*program)) != QLatin1String("gcloud"))
        return std::nullopt;
    return parseGcloudArguments(words.mid(*program + 1));
}

std::optional<GcloudSSHCommand> GcloudSSHCommand::parse(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = lastPathComponent(arguments.at(i));
        if (name == QLatin1String("gcloud.py") || name == QLatin1String("gcloud"))
            return parseGcloudArguments(arguments.mid(i + 1));
    }
    return std::nullopt;
}

std::optional<GcloudSSHCommand> GcloudSSHCommand::parseGcloudArguments(const QStringList& words)
{
    const qsizetype ssh = words.indexOf(QStringLiteral("ssh"));
    if (ssh <= 0)
        return std::nullopt;
    bool cloudShell = false;
    bool knownGroup = false;
    for (qsizetype i = 0; i < ssh; ++i) {
        const QString& word = words.at(i);
        if (isOption(word))
            return std::nullopt;
        if (word == QLatin1String("cloud-shell"))
            cloudShell = true;
        if (word == QLatin1String("compute") || word == QLatin1String("cloud-shell") || word == QLatin1String("tpu-vm"))
            knownGroup = true;
    }
    if (!knownGroup)
        return std::nullopt;

    std::optional<QString> instanceWord;
    for (qsizetype i = ssh + 1; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word == QLatin1String("--"))
            break;
        if (word.startsWith(QLatin1String("--"))) {
            if (!word.contains(QLatin1Char('=')) && valueFlags().contains(word))
                ++i;
            continue;
        }
        if (isOption(word))
            continue;
        instanceWord = word;
        break;
    }

    GcloudSSHCommand command;
    command.arguments = words;
    if (cloudShell) {
        command.instance = instanceWord.value_or(QStringLiteral("Cloud Shell"));
        return command;
    }
    if (!instanceWord || instanceWord->isEmpty())
        return std::nullopt;
    const qsizetype at = instanceWord->lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        command.user = instanceWord->left(at);
        command.instance = instanceWord->mid(at + 1);
    } else {
        command.instance = *instanceWord;
    }
    return command;
}

QString GcloudSSHCommand::displayName() const
{
    if (user && !user->isEmpty())
        return *user + QLatin1Char('@') + instance;
    return instance;
}

QString GcloudSSHCommand::commandLine() const
{
    QStringList words{QStringLiteral("gcloud")};
    for (const QString& argument : arguments)
        words << ShellWords::quoted(argument);
    return words.join(QLatin1Char(' '));
}
