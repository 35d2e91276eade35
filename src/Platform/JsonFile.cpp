/*
 * Reads, writes and sets aside JSON files so that a failed step leaves the old content in place.
 * Writing serializes the value with its own printer, fills a temporary file beside the target and
 * renames it over the target. read() first clears old temporaries of the same file, then sorts the
 * outcome into missing, unreadable, undecodable or ok, which lets a caller treat an I/O error
 * differently from bad content. moveAside() renames a file to the first free stamped name. The
 * writing functions return an error text on failure and nothing on success.
 */
#include "Platform/JsonFile.h"

#include "Platform/Iso8601.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace JsonFile {

namespace {

void appendString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Bytes of 0x80 and above belong to multi-byte UTF-8 characters and are copied unchanged; only
    // quotes, backslashes and control characters are escaped.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out.append(buffer);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendNumber(QByteArray& out, double value)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // 9007199254740992 is 2^53; below it a double holds whole numbers exactly, so 13.0 is printed
    // as "13" with no fraction or exponent.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
        out.append(QByteArray::number(static_cast<qint64>(value)));
        return;
    }
    char buffer[64];
    // to_chars gives the shortest text that reads back as the same double, such as "0.1", whatever
    // the locale. It writes no terminator, so the length comes from the returned pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendValue(QByteArray& out, const QJsonValue& value, bool pretty, int depth)
{
    const auto newline = [&](int level) {
        if (!pretty)
            return;
        out.append('\n');
        out.append(QByteArray(level * 2, ' '));
    };
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double: {
        // An integer held as 64 bits is printed from that form, since going through a double would
        // round 9007199254740993 to 9007199254740992.
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            out.append(QByteArray::number(variant.toLongLong()));
        else
            appendNumber(out, value.toDouble());
        break;
    }
    case QJsonValue::String: appendString(out, value.toString()); break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out.append("[]");
            break;
        }
        out.append('[');
        bool first = true;
        for (const QJsonValue& element : array) {
            if (!first)
                out.append(',');
            first = false;
            newline(depth + 1);
            appendValue(out, element, pretty, depth + 1);
        }
        newline(depth);
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out.append("{}");
            break;
        }
        out.append('{');
        QStringList keys = object.keys();
        // Sorting makes equal objects give equal bytes, in the compact style as well as the pretty
        // one.
        std::sort(keys.begin(), keys.end());
        bool first = true;
        for (const QString& key : keys) {
            if (!first)
                out.append(',');
            first = false;
            newline(depth + 1);
            appendString(out, key);
            out.append(pretty ? " : " : ":");
            appendValue(out, object.value(key), pretty, depth + 1);
        }
        newline(depth);
        out.append('}');
        break;
    }
    }
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The temporary files of writeAtomically: "." + name + "." + six characters of mkstemp.
bool isTemporaryOf(const QString& candidate, const QString& fileName)
{
    // For "defaults.json" the prefix has 15 characters, so ".defaults.json.Ab12Cd" matches with
    // 21. ".defaults.json.bak.Ab12Cd" has 25 and is left alone, as it belongs to another file.
    const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
    return candidate.size() == prefix.size() + 6 && candidate.startsWith(prefix);
}

} // namespace

int removeLeftoverTemporaries(const QString& path, const QDateTime& before)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    int removed = 0;
    // The wildcard only narrows the listing; isTemporaryOf() makes the exact check. The names
    // begin with a dot, so hidden files must be included.
    const QStringList candidates = folder.entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".*")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        if (!isTemporaryOf(name, info.fileName()))
            continue;
        const QByteArray full = QFile::encodeName(folder.filePath(name));
        struct stat status;
        // Only regular files of ours, never through a link.
        if (::lstat(full.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        // A younger temporary may belong to a write still going on in another process, so only
        // those older than `before` are removed.
        if (status.st_mtime >= before.toSecsSinceEpoch())
            continue;
        if (::unlink(full.constData()) == 0)
            ++removed;
    }
    return removed;
}

std::optional<QString> moveAside(const QString& path, const QDateTime& now, QString* error)
{
    const QByteArray source = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QString base = QFileInfo(path).absoluteFilePath() + QStringLiteral(".corrupt-") + Iso8601::fileStamp(now);
    for (int counter = 0;; ++counter) {
        // The first try has no suffix; if "x.corrupt-<stamp>" is taken, "x.corrupt-<stamp>-1" is
        // next, then "-2".
        const QString target = counter == 0 ? base : base + QLatin1Char('-') + QString::number(counter);
        const QByteArray targetName = QFile::encodeName(target);
        // RENAME_NOREPLACE makes "first free name" and "move" one step, so a file that appears
        // meanwhile is never replaced.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, targetName.constData(), RENAME_NOREPLACE) == 0)
            return target;
        // Kept at once, because the lstat() and rename() below can change errno.
        int failure = errno;
        if (failure == EINVAL || failure == ENOSYS) {
            // A file system without RENAME_NOREPLACE: look first, then rename.
            struct stat info;
            if (::lstat(targetName.constData(), &info) == 0)
                continue;
            if (::rename(source.constData(), targetName.constData()) == 0)
                return target;
            failure = errno;
        }
        // The name is taken, so the next counter is tried; any other error would recur with each
        // name and ends the loop.
        if (failure == EEXIST)
            continue;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(failure));
        return std::nullopt;
    }
}

ReadResult read(const QString& path)
{
    // The minute of grace spares the temporary of a write that is still under way.
    removeLeftoverTemporaries(path, QDateTime::currentDateTimeUtc().addSecs(-60));
    ReadResult result;
    QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone. The second test sends
    // such a link on to open(), so it is reported as unreadable and not as missing.
    if (!info.exists() && !info.isSymLink()) {
        result.status = ReadStatus::Missing;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Unreadable;
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it has when an error cuts it short. Parsing that part could make a
    // sound file look undecodable, and JsonDefaultsStore::load() moves undecodable files aside.
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::Unreadable;
        result.error = file.errorString();
        return result;
    }
    QJsonParseError parseError;
    result.document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.status = ReadStatus::Undecodable;
        result.error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        result.document = {};
        return result;
    }
    result.status = ReadStatus::Ok;
    return result;
}

QByteArray serialize(const QJsonValue& value, Style style)
{
    QByteArray out;
    appendValue(out, value, style == Style::PrettySorted, 0);
    return out;
}

std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes, int permissions)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // The temporary sits in the target's own folder because rename() cannot cross file systems.
    // mkstemp() fills in the X's in place, so `pattern` then holds the real name that the later
    // unlink and rename need.
    QByteArray pattern = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return QStringLiteral("Could not create a temporary file in %1: %2").arg(info.absolutePath(), errnoText(errno));
    const auto fail = [&](const QString& what) -> std::optional<QString> {
        // Read first, since close() and unlink() may overwrite the errno of the step that failed.
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.constData());
        return what + QStringLiteral(": ") + errnoText(error);
    };
    // The mode is set on the temporary, before any content is written, so the file never appears
    // under its final name with another mode; fchmod() is not subject to the umask.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0)
        return fail(QStringLiteral("Could not set the file mode"));
    qsizetype written = 0;
    // write() may take only part of the data: after 4096 of 10000 bytes, the next call offers the
    // remaining 5904.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Could not write %1").arg(path));
        }
        written += n;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Could not flush %1").arg(path));
    // fail() is not used from here on, because the descriptor has been given up and must not be
    // closed a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return QStringLiteral("Could not close %1: %2").arg(path, errnoText(error));
    }
    // The replacement is one step: a reader opens either the old file or the complete new one, and
    // if it fails the old file is unchanged.
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return QStringLiteral("Could not replace %1: %2").arg(path, errnoText(error));
    }
    return std::nullopt;
}

std::optional<QString> write(const QString& path, const QJsonValue& value, Style style, int permissions)
{
    return writeAtomically(path, serialize(value, style), permissions);
}

} // namespace JsonFile
