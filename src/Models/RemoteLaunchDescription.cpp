/*
 * Works out how to name and repeat a remote connection from up to three sources, and stores the
 * result as JSON. describe() prefers the typed line, then the launcher's arguments, then those of
 * the running ssh, and falls back to the typed line as plain text. Whichever source supplies the
 * name, a typed line supplies the launch command, after withoutPasswordWrapper has removed sshpass
 * from it. The recognisers still see the line as typed.
 */
#include "Models/RemoteLaunchDescription.h"

#include "Services/Remote/GcloudSSHCommand.h"
#include "Services/Remote/SSHCommandLine.h"
#include "Services/Remote/ShellWords.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace {

// Lets "/usr/bin/mosh" match "mosh". Without a slash lastIndexOf gives -1, so mid(0) returns the
// whole word.
QString lastPathComponent(const QString& word)
{
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

// Each word is quoted on its own before joining, so an argument containing spaces stays one word
// when the line is typed into a shell.
QString quotedJoined(const QStringList& words)
{
    QStringList quoted;
    for (const QString& word : words)
        quoted << ShellWords::quoted(word);
    return quoted.join(QLatin1Char(' '));
}

std::optional<QString> moshHost(const QString& line)
{
    const QStringList words = ShellWords::split(line);
    const std::optional<qsizetype> program = ShellWords::indexOfProgram(words);
    if (!program || lastPathComponent(words.at(*program)) != QLatin1String("mosh"))
        return std::nullopt;
    for (qsizetype i = *program + 1; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1Char('-')))
            return words.at(i);
    }
    return std::nullopt;
}

// The command line without sshpass and its options (among them "-p PASSWORD"), so that no
// password is kept for a reconnect; any other line is returned unchanged.
QString withoutPasswordWrapper(const QString& line)
{
    // A line that does not run sshpass keeps its exact text; one that does is rebuilt from its
    // split words, so its quoting may differ from what was typed. Words before sshpass are dropped
    // too.
    const QStringList words = ShellWords::split(line);
    const std::optional<qsizetype> program = ShellWords::indexOfProgram(words);
    if (!program || lastPathComponent(words.at(*program)) != QLatin1String("sshpass"))
        return line;
    qsizetype i = *program + 1;
    // In "sshpass -p secret ssh host", i starts at 1, "-p" moves it to 3, and "ssh host" remains.
    // The attached form "-psecret" is longer than two characters, so it counts as one word.
    while (i < words.size() && words.at(i).startsWith(QLatin1Char('-'))) {
        const QString& option = words.at(i);
        // -p, -f, -d and -P take a value, attached or as the next word.
        const bool takesValue = option.size() == 2 && QStringLiteral("pfdP").contains(option.at(1));
        i += takesValue ? 2 : 1;
    }
    return quotedJoined(words.mid(i));
}

} // namespace

std::optional<RemoteLaunchDescription> RemoteLaunchDescription::describe(const std::optional<QString>& typedCommand,
                                                                         const std::optional<QStringList>& sshArguments,
                                                                         const std::optional<QStringList>& launcherArguments)
{
    const QString typed = typedCommand ? typedCommand->trimmed() : QString();
    const QString storedTyped = withoutPasswordWrapper(typed);

    // Parsed up front because the typed and launcher branches below also use this destination, not
    // just the branch for bare ssh arguments.
    std::optional<SSHCommandLine> processCommandLine;
    std::optional<QString> processDestination;
    if (sshArguments) {
        processCommandLine = SSHCommandLine::parse(*sshArguments);
        if (processCommandLine)
            processDestination = processCommandLine->destinationDisplay();
    }

    if (!typed.isEmpty()) {
        if (const auto gcloud = GcloudSSHCommand::parse(typed))
            return RemoteLaunchDescription{gcloud->displayName(), storedTyped, processDestination};
        // The running process's destination is preferred to the one read from the typed line,
        // which serves only when no process arguments could be parsed.
        if (const auto ssh = SSHCommandLine::parse(typed))
            return RemoteLaunchDescription{ssh->aliasDisplay(), storedTyped,
                                           processDestination ? processDestination : ssh->destinationDisplay()};
        // No destination is recorded for mosh, even when process arguments were parsed.
        if (const auto host = moshHost(typed))
            return RemoteLaunchDescription{*host, storedTyped, std::nullopt};
    }

    if (launcherArguments) {
        // With nothing typed, the command is rebuilt from the launcher's arguments; otherwise the
        // typed line stays the one to repeat.
        if (const auto gcloud = GcloudSSHCommand::parse(*launcherArguments))
            return RemoteLaunchDescription{gcloud->displayName(), typed.isEmpty() ? gcloud->commandLine() : storedTyped,
                                           processDestination};
    }
    if (processCommandLine)
        return RemoteLaunchDescription{processCommandLine->aliasDisplay(),
                                       typed.isEmpty() ? quotedJoined(*sshArguments) : storedTyped, processDestination};
    // The stripped line is used for the name as well, so sshpass options do not show up there
    // either.
    if (!storedTyped.isEmpty())
        return RemoteLaunchDescription{storedTyped, storedTyped, std::nullopt};
    return std::nullopt;
}

QJsonObject RemoteLaunchDescription::toJson() const
{
    QJsonObject object{{QStringLiteral("displayName"), displayName}, {QStringLiteral("launchCommand"), launchCommand}};
    // The key is left out when there is no destination, and fromJson reads a missing key back as
    // absent.
    if (destination)
        object.insert(QStringLiteral("destination"), *destination);
    return object;
}

std::optional<RemoteLaunchDescription> RemoteLaunchDescription::fromJson(const QJsonObject& object)
{
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    const QJsonValue command = object.value(QStringLiteral("launchCommand"));
    if (!name.isString() || !command.isString())
        return std::nullopt;
    RemoteLaunchDescription description{name.toString(), command.toString(), std::nullopt};
    if (const QJsonValue destination = object.value(QStringLiteral("destination")); destination.isString())
        description.destination = destination.toString();
    return description;
}

size_t qHash(const RemoteLaunchDescription& description, size_t seed)
{
    // has_value() is hashed separately so that an absent destination and an empty one, which
    // compare unequal, also feed different input to the hash.
    return qHashMulti(seed, description.displayName, description.launchCommand, description.destination.has_value(),
                      description.destination.value_or(QString()));
}
