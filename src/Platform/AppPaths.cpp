/*
 * Composes each folder path from the override root when one is set, otherwise from an XDG variable
 * or its fallback below the home folder. The four plain getters only build strings and create
 * nothing; privateTemporary() also creates its folders, sending the base and then the subfolder
 * through ensurePrivateFolder(). The override is one value for the whole process and is read on
 * each call, so it changes later answers but not paths a caller has already kept.
 */
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

namespace {

std::optional<QString>& overrideRoot()
{
    static std::optional<QString> root;
    return root;
}

QString home()
{
    return QDir::homePath();
}

QString xdg(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset, empty or relative value is ignored: XDG_DATA_HOME=data gives the fallback, not a
    // folder that depends on the current directory.
    return value.startsWith(QLatin1Char('/')) ? value : fallback;
}

} // namespace

QString applicationSupport()
{
    if (overrideRoot())
        return *overrideRoot() + QStringLiteral("/share/Quillora");
    return xdg("XDG_DATA_HOME", home() + QStringLiteral("/.local/share")) + QStringLiteral("/Quillora");
}

QString caches()
{
    if (overrideRoot())
        return *overrideRoot() + QStringLiteral("/cache/Quillora");
    return xdg("XDG_CACHE_HOME", home() + QStringLiteral("/.cache")) + QStringLiteral("/Quillora");
}

QString configuration()
{
    if (overrideRoot())
        return *overrideRoot() + QStringLiteral("/config/Quillora");
    return xdg("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")) + QStringLiteral("/Quillora");
}

QString downloads()
{
    if (overrideRoot())
        return *overrideRoot() + QStringLiteral("/Downloads");
    const QString env = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
    if (env.startsWith(QLatin1Char('/')))
        return env;
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return standard.isEmpty() ? home() + QStringLiteral("/Downloads") : standard;
}

bool ensurePrivateFolder(const QString& path, QString* error)
{
    const auto failWith = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QFileInfo info(path);
    // Only the parents are made here, with default permissions; the last folder is left to mkdir()
    // so that it has mode 0700 from the start.
    if (!QDir().mkpath(info.absolutePath()))
        return failWith(QStringLiteral("Could not create %1").arg(info.absolutePath()));
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet: the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return failWith(QStringLiteral("Could not create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // lstat() describes a symlink itself, not its target, so a link to a folder fails the S_ISDIR
    // test below.
    if (::lstat(native.constData(), &st) != 0)
        return failWith(QStringLiteral("Could not inspect %1").arg(path));
    if (!S_ISDIR(st.st_mode))
        return failWith(QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != ::getuid())
        return failWith(QStringLiteral("%1 belongs to another user").arg(path));
    // A folder that is too open is tightened rather than refused: 0755 & 077 leaves 055, so
    // chmod() runs, and only its failure is an error.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return failWith(QStringLiteral("%1 is open to other users").arg(path));
    return true;
}

std::optional<QString> privateTemporary(const QString& subfolder, QString* error)
{
    QString base;
    if (overrideRoot()) {
        base = *overrideRoot() + QStringLiteral("/runtime/quillora");
    } else {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        base = runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir() ? runtime + QStringLiteral("/quillora")
                                                                                   : caches() + QStringLiteral("/tmp");
    }
    // The base must come first: made as a mere parent of the subfolder, it would get default
    // permissions and skip the ownership check.
    if (!ensurePrivateFolder(base, error))
        return std::nullopt;
    if (subfolder.isEmpty())
        return base;
    const QString path = base + QLatin1Char('/') + subfolder;
    if (!ensurePrivateFolder(path, error))
        return std::nullopt;
    return path;
}

int createPrivateFile(const QString& path, QString* error)
{
    // On success the caller owns the descriptor and must close it; O_CLOEXEC keeps it out of
    // programs started with exec.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && error)
        *error = QStringLiteral("Could not create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

ScopedOverride::ScopedOverride(const QString& root)
    : m_previous(overrideRoot())
{
    // m_previous was copied before this assignment, so nested overrides must end in reverse order
    // for the first value to return.
    overrideRoot() = root;
}

ScopedOverride::~ScopedOverride()
{
    overrideRoot() = m_previous;
}

} // namespace AppPaths
