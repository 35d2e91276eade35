#include "Services/SessionPersistence.h"

#include "Platform/Base64.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFile.h"
#include "Platform/Log.h"
#include "Platform/UuidText.h"
#include "Services/CodebaseRelativePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SessionPersistence {

namespace {

Q_LOGGING_CATEGORY(lcSessionStore, "Quillora.SessionStore")

const QString kSelectedSessionID = QStringLiteral("selectedSessionID");
const QString kSessions = QStringLiteral("sessions");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kCurrentDirectoryPath = QStringLiteral("currentDirectoryPath");
const QString kSortIndex = QStringLiteral("sortIndex");
const QString kCodebaseRootPath = QStringLiteral("codebaseRootPath");
const QString kCodebaseRootBookmarkData = QStringLiteral("codebaseRootBookmarkData");
const QString kPrefersCodebaseExpanded = QStringLiteral("prefersCodebaseExpanded");
const QString kExpandedCodebaseRelativePaths = QStringLiteral("expandedCodebaseRelativePaths");
const QString kNameLockedByUser = QStringLiteral("nameLockedByUser");
const QString kRemoteDisplayName = QStringLiteral("remoteDisplayName");
const QString kRemoteLaunchCommand = QStringLiteral("remoteLaunchCommand");

QJsonObject encodeRecord(const TerminalSessionRecord& record)
{
    QJsonObject object;
    object.insert(kId, UuidText::format(record.id));
    object.insert(kName, cappedName(record.name));
    object.insert(kCurrentDirectoryPath, record.currentDirectoryPath);
    object.insert(kSortIndex, record.sortIndex);
    if (record.codebaseRootPath)
        object.insert(kCodebaseRootPath, *record.codebaseRootPath);
    if (record.codebaseRootBookmarkData)
        object.insert(kCodebaseRootBookmarkData, QString::fromLatin1(Base64::encode(*record.codebaseRootBookmarkData)));
    object.insert(kPrefersCodebaseExpanded, record.prefersCodebaseExpanded);
    object.insert(kExpandedCodebaseRelativePaths, QJsonArray::fromStringList(record.expandedCodebaseRelativePaths));
    object.insert(kNameLockedByUser, record.nameLockedByUser);
    if (record.remoteDisplayName)
        object.insert(kRemoteDisplayName, *record.remoteDisplayName);
    if (record.remoteLaunchCommand)
        object.insert(kRemoteLaunchCommand, *record.remoteLaunchCommand);
    return object;
}

// Reads the keys of one JSON object by the file's rules, remembering the first problem.
class Reader {
public:
    Reader(const QJsonObject& object, QString where)
        : m_object(object)
        , m_where(std::move(where))
    {
    }

    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // A required value; absent (and a failure) when missing, null or of another type.
    std::optional<QJsonValue> required(const QString& key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return fail(QStringLiteral("\"%1\" is missing").arg(key));
        if (value.type() != type)
            return fail(QStringLiteral("\"%1\" has the wrong type").arg(key));
        return value;
    }

    // An optional value; absent when missing or null, a failure when of another type.
    std::optional<QJsonValue> optional(const QString& key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (value.type() != type)
            return fail(QStringLiteral("\"%1\" has the wrong type").arg(key));
        return value;
    }

    std::optional<QUuid> uuid(const QString& key, bool isRequired)
    {
        const auto value = isRequired ? required(key, QJsonValue::String) : optional(key, QJsonValue::String);
        if (!value)
            return std::nullopt;
        const auto parsed = UuidText::parse(value->toString());
        if (!parsed)
            return fail(QStringLiteral("\"%1\" is not a UUID").arg(key));
        return parsed;
    }

    std::optional<qint64> integer(const QString& key)
    {
        const auto value = required(key, QJsonValue::Double);
        if (!value)
            return std::nullopt;
        const QVariant variant = value->toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
        const double number = value->toDouble();
        if (number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
            return fail(QStringLiteral("\"%1\" is not an integer").arg(key));
        return static_cast<qint64>(number);
    }

    std::optional<QStringList> stringList(const QString& key)
    {
        const auto value = optional(key, QJsonValue::Array);
        if (!value)
            return std::nullopt;
        QStringList list;
        for (const QJsonValue& element : value->toArray()) {
            if (!element.isString())
                return fail(QStringLiteral("\"%1\" holds something other than text").arg(key));
            list.append(element.toString());
        }
        return list;
    }

    std::optional<QByteArray> base64(const QString& key)
    {
        const auto value = optional(key, QJsonValue::String);
        if (!value)
            return std::nullopt;
        // A character outside Latin-1 turns into "?", which the strict decoder refuses.
        const auto bytes = Base64::decode(value->toString().toLatin1());
        if (!bytes)
            return fail(QStringLiteral("\"%1\" is not Base64").arg(key));
        return bytes;
    }

private:
    std::nullopt_t fail(const QString& what)
    {
        if (m_error.isEmpty())
            m_error = m_where + QStringLiteral(": ") + what;
        return std::nullopt;
    }

    QJsonObject m_object;
    QString m_where;
    QString m_error;
};

std::optional<TerminalSessionRecord> decodeRecord(const QJsonValue& value, qsizetype index, QString* error)
{
    const QString where = QStringLiteral("session %1").arg(index);
    if (!value.isObject()) {
        *error = where + QStringLiteral(": not an object");
        return std::nullopt;
    }
    Reader reader(value.toObject(), where);
    TerminalSessionRecord record;
    const auto id = reader.uuid(kId, true);
    const auto name = reader.required(kName, QJsonValue::String);
    const auto directory = reader.required(kCurrentDirectoryPath, QJsonValue::String);
    const auto sortIndex = reader.integer(kSortIndex);
    const auto rootPath = reader.optional(kCodebaseRootPath, QJsonValue::String);
    const auto bookmark = reader.base64(kCodebaseRootBookmarkData);
    const auto prefersExpanded = reader.optional(kPrefersCodebaseExpanded, QJsonValue::Bool);
    const auto expanded = reader.stringList(kExpandedCodebaseRelativePaths);
    const auto locked = reader.optional(kNameLockedByUser, QJsonValue::Bool);
    const auto remoteName = reader.optional(kRemoteDisplayName, QJsonValue::String);
    const auto remoteCommand = reader.optional(kRemoteLaunchCommand, QJsonValue::String);
    if (reader.failed()) {
        *error = reader.error();
        return std::nullopt;
    }
    record.id = *id;
    record.name = name->toString();
    record.currentDirectoryPath = directory->toString();
    record.sortIndex = *sortIndex;
    if (rootPath)
        record.codebaseRootPath = rootPath->toString();
    record.codebaseRootBookmarkData = bookmark;
    record.prefersCodebaseExpanded = prefersExpanded ? prefersExpanded->toBool() : true;
    record.expandedCodebaseRelativePaths = expanded.value_or(QStringList());
    record.nameLockedByUser = locked ? locked->toBool() : false;
    if (remoteName)
        record.remoteDisplayName = remoteName->toString();
    if (remoteCommand)
        record.remoteLaunchCommand = remoteCommand->toString();
    return record;
}

// Orders the records for restoring, cuts over-long names and sanitises their expanded
// folders.
void prepareForRestore(SessionPersistenceSnapshot& snapshot)
{
    for (TerminalSessionRecord& record : snapshot.sessions) {
        if (record.name.size() > maximumNameLength) {
            qCWarning(lcSessionStore, "A stored session name of %lld characters was cut to %lld",
                      static_cast<long long>(record.name.size()), static_cast<long long>(maximumNameLength));
            record.name = cappedName(record.name);
        }
    }
    std::stable_sort(snapshot.sessions.begin(), snapshot.sessions.end(),
                     [](const TerminalSessionRecord& a, const TerminalSessionRecord& b) { return a.sortIndex < b.sortIndex; });
    for (TerminalSessionRecord& record : snapshot.sessions) {
        const QSet<QString> kept = CodebaseRelativePaths::sanitizedExpandedRelativePaths(record.expandedCodebaseRelativePaths);
        record.expandedCodebaseRelativePaths = QStringList(kept.begin(), kept.end());
        std::sort(record.expandedCodebaseRelativePaths.begin(), record.expandedCodebaseRelativePaths.end());
    }
}

} // namespace

QString cappedName(const QString& name)
{
    if (name.size() <= maximumNameLength)
        return name;
    qsizetype length = maximumNameLength;
    if (name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

QByteArray encode(const SessionPersistenceSnapshot& snapshot)
{
    QJsonObject root;
    if (snapshot.selectedSessionID)
        root.insert(kSelectedSessionID, UuidText::format(*snapshot.selectedSessionID));
    QJsonArray sessions;
    for (const TerminalSessionRecord& record : snapshot.sessions)
        sessions.append(encodeRecord(record));
    root.insert(kSessions, sessions);
    return JsonFile::serialize(root, JsonFile::Style::PrettySorted);
}

std::optional<SessionPersistenceSnapshot> decode(const QJsonDocument& document, QString* error)
{
    const auto failWith = [&](const QString& text) -> std::optional<SessionPersistenceSnapshot> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (!document.isObject())
        return failWith(QStringLiteral("the file does not hold a JSON object"));
    Reader reader(document.object(), QStringLiteral("session list"));
    SessionPersistenceSnapshot snapshot;
    snapshot.selectedSessionID = reader.uuid(kSelectedSessionID, false);
    const auto sessions = reader.required(kSessions, QJsonValue::Array);
    if (reader.failed())
        return failWith(reader.error());
    const QJsonArray array = sessions->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString problem;
        auto record = decodeRecord(array.at(i), i, &problem);
        if (!record)
            return failWith(problem);
        snapshot.sessions.append(std::move(*record));
    }
    return snapshot;
}

QString writeTarget(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the kernel follows itself; a longer chain or a loop is written as the
    // link's own path, and the write then replaces the first link like any other file.
    for (int hop = 0; hop < 40; ++hop) {
        const QByteArray name = QFile::encodeName(current);
        struct stat status;
        if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(name.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length <= 0 || length >= target.size())
            break;
        target.truncate(length);
        const QString decoded = QFile::decodeName(target);
        current = QDir::cleanPath(decoded.startsWith(QLatin1Char('/')) ? decoded
                                                                        : QFileInfo(current).absolutePath() + QLatin1Char('/') + decoded);
    }
    return QFileInfo(path).absoluteFilePath();
}

std::optional<QString> save(const SessionPersistenceSnapshot& snapshot, const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString target = writeTarget(path);
    if (target != absolute) {
        // Said once per run and link, not at every save.
        static QMutex mutex;
        static QSet<QString> reported;
        const QMutexLocker locker(&mutex);
        if (!reported.contains(absolute)) {
            reported.insert(absolute);
            qCInfo(lcSessionStore, "The sessions file %s is a link: the session list is written to the file it leads to, %s",
                   Log::privateUtf8(absolute).constData(), Log::privateUtf8(target).constData());
        }
    }
    auto error = JsonFile::writeAtomically(target, encode(snapshot), 0600);
    if (error)
        qCCritical(lcSessionStore, "Failed to persist sessions: %s", qUtf8Printable(*error));
    return error;
}

std::optional<QString> quarantineCorruptFile(const QString& path, const QDateTime& now, QString* error)
{
    return JsonFile::moveAside(path, now, error);
}

LoadResult load(const QString& path, const QDateTime& now)
{
    // An interrupted save through a link leaves its temporary file beside the link's target.
    if (const QString target = writeTarget(path); target != QFileInfo(path).absoluteFilePath())
        JsonFile::removeLeftoverTemporaries(target, QDateTime::currentDateTimeUtc().addSecs(-60));
    LoadResult result;
    const JsonFile::ReadResult read = JsonFile::read(path);
    switch (read.status) {
    case JsonFile::ReadStatus::Missing:
        result.outcome = LoadOutcome::Missing;
        return result;
    case JsonFile::ReadStatus::Unreadable:
        // Nothing is known about the content, so it is neither moved nor replaced: a file that
        // could not be opened this time may well hold every session.
        result.outcome = LoadOutcome::KeptUnreadable;
        result.error = read.error;
        qCCritical(lcSessionStore, "Failed to load sessions (corrupt?): %s", qUtf8Printable(read.error));
        qCWarning(lcSessionStore, "The sessions file is kept as it is; the session list is not saved until the next launch");
        return result;
    case JsonFile::ReadStatus::Undecodable:
        result.error = read.error;
        break;
    case JsonFile::ReadStatus::Ok:
        if (auto snapshot = decode(read.document, &result.error)) {
            result.outcome = LoadOutcome::Loaded;
            result.snapshot = std::move(*snapshot);
            prepareForRestore(result.snapshot);
            return result;
        }
        break;
    }

    qCCritical(lcSessionStore, "Failed to load sessions (corrupt?): %s", qUtf8Printable(result.error));
    QString moveError;
    if (const auto movedTo = quarantineCorruptFile(path, now, &moveError)) {
        result.outcome = LoadOutcome::Quarantined;
        result.quarantinedTo = *movedTo;
        qCInfo(lcSessionStore, "Quarantined corrupt sessions file to %s", Log::privateUtf8(*movedTo).constData());
        return result;
    }
    result.outcome = LoadOutcome::KeptUnmovable;
    qCCritical(lcSessionStore, "Failed to quarantine corrupt sessions file: %s", qUtf8Printable(moveError));
    qCWarning(lcSessionStore, "The sessions file is kept as it is; the session list is not saved until the next launch");
    return result;
}

} // namespace SessionPersistence
