#include "Services/Remote/SSHHostDirectory.h"

#include "Platform/JsonFile.h"
#include "Platform/Log.h"
#include "Services/Remote/SSHConfigParser.h"
#include "Services/Remote/ShellWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSSHHostDirectory, "Quillora.SSHHostDirectory")

namespace {

// The reference date of the stored times: 2001-01-01 00:00:00 UTC.
const QDateTime referenceDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

std::optional<SSHHostDirectory::Recent> decodeRecent(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    const QJsonValue command = object.value(QStringLiteral("launchCommand"));
    const QJsonValue destination = object.value(QStringLiteral("destination"));
    const QJsonValue date = object.value(QStringLiteral("lastConnectedAt"));
    if (!name.isString() || !command.isString() || !date.isDouble())
        return std::nullopt;
    if (!destination.isUndefined() && !destination.isNull() && !destination.isString())
        return std::nullopt;
    const double seconds = date.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        return std::nullopt;
    SSHHostDirectory::Recent recent;
    recent.displayName = name.toString();
    recent.launchCommand = command.toString();
    if (destination.isString())
        recent.destination = destination.toString();
    recent.lastConnectedAt = referenceDate.addMSecs(static_cast<qint64>(std::llround(seconds * 1000)));
    return recent;
}

QJsonObject encodeRecent(const SSHHostDirectory::Recent& recent)
{
    QJsonObject object{
        {QStringLiteral("displayName"), recent.displayName},
        {QStringLiteral("launchCommand"), recent.launchCommand},
        {QStringLiteral("lastConnectedAt"), static_cast<double>(referenceDate.msecsTo(recent.lastConnectedAt)) / 1000.0},
    };
    if (recent.destination)
        object.insert(QStringLiteral("destination"), *recent.destination);
    return object;
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto horizontal = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    while (begin < end && horizontal(text[begin]))
        ++begin;
    while (end > begin && horizontal(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// "ssh" and a destination as one shell word. A destination that begins with "-" (an alias
// such as "-oProxyCommand=...") comes after "--", so ssh never reads it as an option.
QString sshCommandFor(const QString& destination)
{
    const QString separator = destination.startsWith(QLatin1Char('-')) ? QStringLiteral("-- ") : QString();
    return QStringLiteral("ssh ") + separator + ShellWords::quoted(destination);
}

} // namespace

SSHHostDirectory::SSHHostDirectory(const QString& appSupportDirectory, const QString& configPath, const QString& home,
                                   QObject* parent)
    : QObject(parent)
    , m_recentsFilePath(QDir(appSupportDirectory).filePath(fileName))
    , m_configPath(configPath)
    , m_home(home)
{
    loadRecents();
    m_configHosts = SSHConfigParser::hosts(m_configPath, m_home);
}

SSHHostDirectory::~SSHHostDirectory() = default;

void SSHHostDirectory::loadRecents()
{
    const JsonFile::ReadResult result = JsonFile::read(m_recentsFilePath);
    switch (result.status) {
    case JsonFile::ReadStatus::Missing:
        return;
    case JsonFile::ReadStatus::Unreadable:
        m_fileIsUnreadable = true;
        qCWarning(lcSSHHostDirectory, "Recent hosts file cannot be read; it is kept unchanged: %s",
                  Log::privateUtf8(result.error).constData());
        return;
    case JsonFile::ReadStatus::Undecodable:
        m_moveAsideBeforeSave = true;
        qCCritical(lcSSHHostDirectory, "Unreadable recent hosts file: %s", Log::privateUtf8(result.error).constData());
        return;
    case JsonFile::ReadStatus::Ok:
        break;
    }
    if (!result.document.isArray()) {
        m_moveAsideBeforeSave = true;
        qCCritical(lcSSHHostDirectory, "Unreadable recent hosts file: %s", "not an array of recent hosts");
        return;
    }
    int skipped = 0;
    for (const QJsonValue& value : result.document.array()) {
        if (const std::optional<Recent> recent = decodeRecent(value))
            m_recents.append(*recent);
        else
            ++skipped;
    }
    if (skipped > 0)
        qCWarning(lcSSHHostDirectory, "Skipped %d unreadable entries of the recent hosts file", skipped);
}

bool SSHHostDirectory::saveRecents()
{
    if (m_fileIsUnreadable) {
        qCCritical(lcSSHHostDirectory, "Failed to save recent hosts: %s",
                   "the existing file could not be read and is kept unchanged");
        return false;
    }
    const QFileInfo info(m_recentsFilePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCCritical(lcSSHHostDirectory, "Failed to save recent hosts: %s", "the folder could not be created");
        return false;
    }
    if (m_moveAsideBeforeSave) {
        const QString aside = m_recentsFilePath + QStringLiteral(".bad");
        QFile::remove(aside);
        if (!QFile::rename(m_recentsFilePath, aside) && QFile::exists(m_recentsFilePath)) {
            qCCritical(lcSSHHostDirectory, "Failed to save recent hosts: %s", "the unreadable file could not be moved aside");
            return false;
        }
        m_moveAsideBeforeSave = false;
    }
    QJsonArray array;
    for (const Recent& recent : std::as_const(m_recents))
        array.append(encodeRecent(recent));
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (const std::optional<QString> error = JsonFile::writeAtomically(m_recentsFilePath, bytes, 0600)) {
        qCCritical(lcSSHHostDirectory, "Failed to save recent hosts: %s", Log::privateUtf8(*error).constData());
        return false;
    }
    return true;
}

void SSHHostDirectory::setRecents(const QList<Recent>& recents)
{
    if (recents == m_recents)
        return;
    m_recents = recents;
    Q_EMIT recentsChanged();
}

void SSHHostDirectory::setConfigHosts(const QList<SSHConfigHost>& hosts)
{
    if (hosts == m_configHosts)
        return;
    m_configHosts = hosts;
    Q_EMIT configHostsChanged();
}

void SSHHostDirectory::reloadConfiguration()
{
    setConfigHosts(SSHConfigParser::hosts(m_configPath, m_home));
}

void SSHHostDirectory::record(const RemoteLaunchDescription& description, const QDateTime& at)
{
    const QString command = storableLaunchCommand(description.launchCommand);
    QList<Recent> recents = m_recents;
    recents.removeIf([&](const Recent& recent) { return recent.launchCommand == command; });
    recents.prepend(Recent{description.displayName, command, description.destination, at.toUTC()});
    while (recents.size() > maximumRecents)
        recents.removeLast();
    setRecents(recents);
    saveRecents();
}

void SSHHostDirectory::removeRecent(const QString& launchCommand)
{
    QList<Recent> recents = m_recents;
    recents.removeIf([&](const Recent& recent) { return recent.launchCommand == launchCommand; });
    setRecents(recents);
    saveRecents();
}

void SSHHostDirectory::clearRecents()
{
    setRecents({});
    saveRecents();
}

QList<SSHHostEntry> SSHHostDirectory::entries() const
{
    QList<SSHHostEntry> result;
    QSet<QString> seen;
    QList<Recent> sorted = m_recents;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Recent& a, const Recent& b) { return a.lastConnectedAt > b.lastConnectedAt; });
    for (const Recent& recent : std::as_const(sorted)) {
        if (seen.contains(recent.launchCommand))
            continue;
        seen.insert(recent.launchCommand);
        SSHHostEntry entry;
        entry.name = recent.displayName;
        if (recent.destination && *recent.destination != recent.displayName)
            entry.detail = recent.destination;
        else if (recent.launchCommand != QStringLiteral("ssh ") + recent.displayName)
            entry.detail = recent.launchCommand;
        entry.launchCommand = recent.launchCommand;
        entry.source = SSHHostEntry::Source::recent;
        entry.lastConnectedAt = recent.lastConnectedAt;
        result.append(entry);
    }
    for (const SSHConfigHost& host : m_configHosts) {
        const QString command = sshCommandFor(host.alias);
        if (seen.contains(command))
            continue;
        seen.insert(command);
        result.append(SSHHostEntry{host.alias, host.detail(), command, SSHHostEntry::Source::config, {}});
    }
    return result;
}

QList<SSHHostEntry> SSHHostDirectory::entries(const QString& query) const
{
    const QString needle = trimmedHorizontally(query).toLower();
    const QList<SSHHostEntry> all = entries();
    if (needle.isEmpty())
        return all;
    QList<SSHHostEntry> matching;
    for (const SSHHostEntry& entry : all) {
        if (entry.name.toLower().contains(needle) || (entry.detail && entry.detail->toLower().contains(needle))
            || entry.launchCommand.toLower().contains(needle))
            matching.append(entry);
    }
    return matching;
}

std::optional<QString> SSHHostDirectory::launchCommand(const QString& input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList words = ShellWords::split(trimmed);
    if (words.size() >= 2)
        return trimmed;
    const QString first = words.value(0);
    if (first == QLatin1String("ssh") || first == QLatin1String("mosh") || first == QLatin1String("gcloud"))
        return trimmed;
    // One word: quoted as the shell reads it, so "'my host'" connects to my host.
    return sshCommandFor(words.isEmpty() ? trimmed : first);
}

QString SSHHostDirectory::storableLaunchCommand(const QString& launchCommand)
{
    const QStringList words = ShellWords::split(launchCommand);
    const std::optional<qsizetype> program = ShellWords::indexOfProgram(words);
    if (!program || QFileInfo(words[*program]).fileName() != QLatin1String("sshpass"))
        return launchCommand;
    // sshpass's own options come before the command it runs; -p carries the password, and
    // -f, -d and -P take a value as the next word when it is not attached.
    QStringList kept = words.mid(0, *program + 1);
    qsizetype i = *program + 1;
    while (i < words.size() && words[i].startsWith(QLatin1Char('-')) && words[i].size() > 1) {
        const QString& word = words[i];
        const bool takesValue = word.size() == 2 && QStringLiteral("pfdP").contains(word[1]);
        if (word.startsWith(QLatin1String("-p"))) {
            i += takesValue ? 2 : 1;
            continue;
        }
        kept.append(word);
        if (takesValue && i + 1 < words.size())
            kept.append(words[++i]);
        ++i;
    }
    kept.append(words.mid(i));
    if (kept.size() == words.size())
        return launchCommand;
    QStringList quoted;
    for (const QString& word : std::as_const(kept))
        quoted.append(ShellWords::quoted(word));
    return quoted.join(QLatin1Char(' '));
}
