/*
 * Turns a folder path into a UTF-8 bookmark and back, asking the disk each time: create() refuses
 * a path that is no folder now, and resolve() asks again because the folder may have gone since.
 * Nothing is held between calls, so stopAccessing() has nothing to release.
 */
#include "Platform/PathFolderBookmarks.h"

#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

bool isFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

} // namespace

FolderBookmarks& FolderBookmarks::standard()
{
    static PathFolderBookmarks bookmarks;
    return bookmarks;
}

std::optional<QByteArray> PathFolderBookmarks::create(const QString& path, QString* error)
{
    // A relative path is taken from the current directory: with /home/u current, "a/../b" is
    // stored as /home/u/b.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!isFolder(absolute)) {
        if (error)
            *error = QStringLiteral("There is no folder at that path.");
        return std::nullopt;
    }
    return absolute.toUtf8();
}

std::optional<FolderBookmarks::Resolved> PathFolderBookmarks::resolve(const QByteArray& bookmark, QString* error)
{
    const auto path = Utf8::decodeStrict(bookmark);
    // A relative path would depend on the current directory at the time of resolving.
    if (!path || !path->startsWith(QLatin1Char('/')) || path->contains(QChar(0))) {
        if (error)
            *error = QStringLiteral("The bookmark is not a folder path.");
        return std::nullopt;
    }
    if (!isFolder(*path)) {
        if (error)
            *error = QStringLiteral("The bookmarked folder no longer exists.");
        return std::nullopt;
    }
    return Resolved{*path, false};
}

bool PathFolderBookmarks::startAccessing(const QString& path)
{
    return isFolder(path) && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

void PathFolderBookmarks::stopAccessing(const QString&)
{
}
