#include "Services/UpdateInstaller.h"

#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace {

const QString kExecutable = QStringLiteral("bin/quillora");

// The entry's path inside the version folder: relative, without "." pieces and with no ".."
// piece; empty for the folder itself, absent when the path is refused.
std::optional<QString> checkedRelativePath(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList kept;
    for (const QString& piece : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String(".."))
            return std::nullopt;
        for (const QChar c : piece) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
        }
        kept.append(piece);
    }
    return kept.join(QLatin1Char('/'));
}

// Whether a link at `relativePath` pointing at `target` stays inside the folder.
bool linkStaysInside(const QString& relativePath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList resolved = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!resolved.isEmpty())
        resolved.removeLast();
    for (const QString& piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (resolved.isEmpty())
                return false;
            resolved.removeLast();
        } else {
            resolved.append(piece);
        }
    }
    return true;
}

struct ReadArchive {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteArchive {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString fromArchive(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The version a release tree names in its version file (first line, trimmed); absent when the
// file is missing, no regular file, too long to be a version or not UTF-8.
std::optional<QString> treeVersion(const QString& tree)
{
    const QFileInfo info(tree + QLatin1Char('/') + QLatin1String(UpdateInstaller::versionFile));
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(info.filePath());
    constexpr qint64 longest = 256;
    if (!file.open(QIODevice::ReadOnly) || file.size() > longest)
        return std::nullopt;
    const QByteArray bytes = file.read(longest);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString version = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

} // namespace

QString UpdateInstaller::sanitizedVersion(const QString& version)
{
    QString result;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '.' || u == '_' || u == '-')
            result.append(c);
    }
    // "." and ".." name no version folder.
    if (result == QLatin1String(".") || result == QLatin1String(".."))
        return {};
    return result;
}

QString UpdateInstaller::userTreeRoot()
{
    return AppPaths::applicationSupport() + QStringLiteral("/app");
}

UpdateInstaller::Location UpdateInstaller::locate(const QString& executablePath)
{
    const QString path = QFileInfo(executablePath).canonicalFilePath().isEmpty() ? executablePath
                                                                                 : QFileInfo(executablePath).canonicalFilePath();
    if (path.startsWith(QLatin1String("/usr/")))
        return {Kind::SystemPackage, {}};
    static const QRegularExpression tree(QStringLiteral("^(.*)/versions/[^/]+/bin/quillora$"));
    if (const QRegularExpressionMatch match = tree.match(path); match.hasMatch()) {
        const QString root = match.captured(1);
        if (QFileInfo(root + QStringLiteral("/current")).isSymLink())
            return {Kind::VersionedTree, root};
    }
    return {Kind::Elsewhere, userTreeRoot()};
}

std::optional<QString> UpdateInstaller::unpack(const QString& archivePath, const QString& root, const QString& version, QString* error,
                                               bool* releaseAtFault)
{
    if (releaseAtFault)
        *releaseAtFault = false;
    const auto failWith = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const QString name = sanitizedVersion(version);
    if (name.isEmpty())
        return failWith(QStringLiteral("Update metadata contained an invalid version."));
    const QString versions = root + QStringLiteral("/versions");
    if (!QDir().mkpath(versions))
        return failWith(QStringLiteral("Could not create the folder for the new version."));
    QByteArray incomingTemplate = QFile::encodeName(versions + QStringLiteral("/.incoming-XXXXXX"));
    if (!::mkdtemp(incomingTemplate.data()))
        return failWith(QStringLiteral("Could not create the folder for the new version."));
    const QString incoming = QFile::decodeName(incomingTemplate);
    ::chmod(incomingTemplate.constData(), 0755);
    const auto discard = [&incoming, &failWith](const QString& text) {
        QDir(incoming).removeRecursively();
        return failWith(text);
    };
    const auto refuse = [&discard, releaseAtFault](const QString& text) {
        if (releaseAtFault)
            *releaseAtFault = true;
        return discard(text);
    };

    std::unique_ptr<archive, ReadArchive> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return refuse(QStringLiteral("The update archive could not be read."));
    std::unique_ptr<archive, WriteArchive> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    // Entries are written below the real path of the new folder (checked above to stay inside
    // it), so no link on the way there trips the symlink check.
    const QString target = QFileInfo(incoming).canonicalFilePath();

    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return refuse(QStringLiteral("The update archive is damaged."));
        const std::optional<QString> relative = checkedRelativePath(fromArchive(archive_entry_pathname_utf8(entry)));
        if (!relative)
            return refuse(QStringLiteral("The update archive holds a path outside its folder."));
        if (relative->isEmpty())
            continue;
        if (archive_entry_hardlink(entry))
            return refuse(QStringLiteral("The update archive holds a link that this installer does not accept."));
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            if (!linkStaysInside(*relative, fromArchive(archive_entry_symlink_utf8(entry))))
                return refuse(QStringLiteral("The update archive holds a link that leaves its folder."));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse(QStringLiteral("The update archive holds something that is neither a file, a folder nor a link."));
        }
        archive_entry_set_pathname_utf8(entry, (target + QLatin1Char('/') + *relative).toUtf8().constData());
        // No set-id bits and nothing writable by others, whatever the archive says.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return discard(QStringLiteral("The new version could not be written."));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return refuse(QStringLiteral("The update archive is damaged."));
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return discard(QStringLiteral("The new version could not be written."));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return discard(QStringLiteral("The new version could not be written."));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return discard(QStringLiteral("The new version could not be written."));

    const QFileInfo executable(incoming + QLatin1Char('/') + kExecutable);
    if (executable.isSymLink() || !executable.isFile() || !executable.isExecutable())
        return refuse(QStringLiteral("The update archive does not hold the application."));
    // The tree must be the version it was offered as, so no older release passes for a newer one.
    const std::optional<QString> found = treeVersion(incoming);
    if (!found)
        return refuse(QStringLiteral("The update does not say which version it is; it was not installed."));
    if (*found != version)
        return refuse(QStringLiteral("The update is version %1, not %2; it was not installed.").arg(*found, version));

    const QString destination = versions + QLatin1Char('/') + name;
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
        if (QFileInfo(destination).isSymLink() ? !QFile::remove(destination) : !QDir(destination).removeRecursively())
            return discard(QStringLiteral("Could not replace an earlier copy of this version."));
    }
    if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(destination).constData()) != 0)
        return discard(QStringLiteral("Could not put the new version in place."));
    return destination;
}

const char* UpdateInstaller::switchOverScript()
{
    return R"script(umask 077
pid=$1 root=$2 version=$3 result=$4
mkdir -p "$(dirname "$result")"
fail() { printf 'failed: %s\n' "$1" >"$result"; exit "${2:-1}"; }
waited=0
while kill -0 "$pid" 2>/dev/null; do
  sleep 0.5
  waited=$((waited + 1))
  [ "$waited" -le 600 ] || fail "timed out waiting for the app to quit" 2
done
[ -x "$root/versions/$version/bin/quillora" ] || fail "updated application not found"
link="$root/.current-$$"
rm -f "$link"
ln -s "versions/$version" "$link" || fail "could not replace the previous application"
mv -T "$link" "$root/current" || { rm -f "$link"; fail "could not replace the previous application"; }
printf 'ok\n' >"$result"
cd / && exec "$root/current/bin/quillora" </dev/null >/dev/null 2>&1
)script";
}

bool UpdateInstaller::startSwitchOver(pid_t pid, const QString& root, const QString& version, QString* error)
{
    const QString name = sanitizedVersion(version);
    const QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(switchOverScript()), QStringLiteral("quillora-update"),
                                QString::number(pid), root, name, resultFilePath()};
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, QStringLiteral("/"))) {
        if (error)
            *error = QStringLiteral("Could not start the installer.");
        return false;
    }
    return true;
}

QString UpdateInstaller::resultFilePath()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Updates/last-install-result.log");
}

std::optional<QString> UpdateInstaller::consumeResult(bool* succeeded)
{
    if (succeeded)
        *succeeded = false;
    QFile file(resultFilePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    QString text;
    if (!bytes.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
    }
    QFile::remove(resultFilePath());
    if (!text.startsWith(QLatin1String("failed"))) {
        if (succeeded)
            *succeeded = text.trimmed() == QLatin1String("ok");
        return std::nullopt;
    }
    QString reason = text.trimmed();
    if (reason.startsWith(QLatin1String("failed:")))
        reason = reason.mid(7).trimmed();
    else
        reason.clear();
    return reason.isEmpty() ? QStringLiteral("The last update attempt failed.") : reason;
}

void UpdateInstaller::removeOldVersions(const QString& root, const QString& runningExecutable)
{
    const QString current = QFileInfo(root + QStringLiteral("/current")).canonicalFilePath();
    const QString running = QFileInfo(runningExecutable).canonicalFilePath();
    QDir versions(root + QStringLiteral("/versions"));
    const QFileInfoList folders = versions.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const QString path = folder.canonicalFilePath();
        if (path.isEmpty() || path == current || (!running.isEmpty() && running.startsWith(path + QLatin1Char('/'))))
            continue;
        QDir(path).removeRecursively();
    }
}
