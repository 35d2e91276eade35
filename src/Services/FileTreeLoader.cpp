/*
 * Reads a folder tree one level at a time. loadChildren() joins a relative path to the root, lists
 * that directory and returns either sorted nodes or a failure, never both. Each node carries a
 * relative path that can be passed back in to load the next level, and ancestorRelativePaths()
 * yields the levels above a path in the same form. Access to the root is requested before the
 * directory is opened and released after the read, on failure too.
 */
#include "Services/FileTreeLoader.h"

#include "Platform/FolderBookmarks.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSandboxedNow()
{
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

// Closes a directory stream on every way out.
struct DirCloser {
    void operator()(DIR* dir) const
    {
        if (dir)
            ::closedir(dir);
    }
};

} // namespace

FileTreeLoader::FileTreeLoader(FolderBookmarks* bookmarks)
    : m_bookmarks(bookmarks ? bookmarks : &FolderBookmarks::standard())
{
}

std::variant<QString, FileTreeAccessError> FileTreeLoader::path(const QString& relativePath, const QString& rootPath)
{
    if (relativePath.isEmpty())
        return rootPath;
    // Compares whole components of the text: "a/../b" is refused, while a name such as "a..b"
    // passes.
    if (relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
        return FileTreeAccessError::traversalNotAllowed;
    // Avoids a doubled slash: root "/" with "etc" gives "/etc".
    if (rootPath.endsWith(QLatin1Char('/')))
        return rootPath + relativePath;
    return rootPath + QLatin1Char('/') + relativePath;
}

FileTreeLoader::Result FileTreeLoader::loadChildren(const QString& relativePath, const QString& rootPath,
                                                    bool requireSecurityScope) const
{
    Result result;
    const auto resolved = path(relativePath, rootPath);
    if (const auto* refused = std::get_if<FileTreeAccessError>(&resolved)) {
        result.failure = *refused;
        return result;
    }
    const QString levelPath = std::get<QString>(resolved);

    // Access is asked for the root, not the level being read. The result is kept because
    // stopAccessing() may only balance a start that succeeded.
    const bool accessing = m_bookmarks->startAccessing(rootPath);
    const bool sandboxed = isSandboxedNow();

    const QByteArray encoded = QFile::encodeName(levelPath);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
    if (!dir) {
        // Copied at once, since later calls may overwrite errno.
        const int code = errno;
        if ((code == EACCES || code == EPERM) && requireSecurityScope && sandboxed)
            result.failure = FileTreeAccessError::notScoped;
        else
            result.failure = SystemError{code, QString::fromLocal8Bit(std::strerror(code))};
        if (accessing)
            m_bookmarks->stopAccessing(rootPath);
        return result;
    }

    const int dirFd = ::dirfd(dir.get());
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is therefore cleared before every call, on the skipping paths too, or a failed fstatat()
    // would look like a read error.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* rawName = entry->d_name;
        // Hidden entries, "." and ".." among them, never show.
        if (rawName[0] == '.') {
            errno = 0;
            continue;
        }
        bool isDirectory = false;
        if (entry->d_type == DT_DIR) {
            isDirectory = true;
        } else if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type unknown. Links are not followed, so a link to a
            // folder counts as a non-directory here just as it does when d_type is filled in. A
            // failed lookup also leaves it a non-directory.
            struct stat info {};
            if (::fstatat(dirFd, rawName, &info, AT_SYMLINK_NOFOLLOW) == 0)
                isDirectory = S_ISDIR(info.st_mode);
        }
        const QString name = QFile::decodeName(rawName);
        const QString childRelative = appendingPathComponent(name, relativePath);
        // A child with its parent's relative path could not be told from the parent.
        if (childRelative.isEmpty() || childRelative == relativePath) {
            errno = 0;
            continue;
        }
        const QString childPath = levelPath.endsWith(QLatin1Char('/')) ? levelPath + name : levelPath + QLatin1Char('/') + name;
        result.nodes.append(FileTreeNode{childRelative, name, childPath, isDirectory});
        errno = 0;
    }
    if (errno != 0) {
        const int code = errno;
        // A listing that broke off is dropped whole rather than shown as complete.
        result.nodes.clear();
        result.failure = SystemError{code, QString::fromLocal8Bit(std::strerror(code))};
    }
    if (accessing)
        m_bookmarks->stopAccessing(rootPath);
    if (result.failure)
        return result;
    sortNodes(result.nodes);
    return result;
}

// Folders come first, then names by locale order, ignoring case. Digits compare one by one, so
// "file10" precedes "file2". Names the collator finds equal keep their directory order.
void FileTreeLoader::sortNodes(QList<FileTreeNode>& nodes)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(nodes.begin(), nodes.end(), [&collator](const FileTreeNode& a, const FileTreeNode& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return collator.compare(a.name, b.name) < 0;
    });
}

QString FileTreeLoader::appendingPathComponent(const QString& name, const QString& relativePath)
{
    if (name.isEmpty())
        return relativePath;
    if (relativePath.isEmpty())
        return name;
    return relativePath + QLatin1Char('/') + name;
}

// For "a/b/c" the result is "", "a" and "a/b": the root and each folder above the item, not the
// item itself. An empty path gives just the root, an absent one an empty set.
QSet<QString> FileTreeLoader::ancestorRelativePaths(const std::optional<QString>& relativePath)
{
    if (!relativePath)
        return {};
    QSet<QString> result{QString()};
    QStringList pieces = relativePath->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    QString prefix;
    for (const QString& piece : pieces) {
        prefix = prefix.isEmpty() ? piece : prefix + QLatin1Char('/') + piece;
        result.insert(prefix);
    }
    return result;
}
