/*
 * Turns paths into bookmarks and back, failing where the public sets say so and recording what
 * succeeded.
 */
#include "Platform/FakeFolderBookmarks.h"

QByteArray FakeFolderBookmarks::bookmarkFor(const QString& path)
{
    return "fake:" + path.toUtf8();
}

std::optional<QByteArray> FakeFolderBookmarks::create(const QString& path, QString* error)
{
    if (failingCreate.contains(path)) {
        if (error)
            *error = QStringLiteral("bookmark refused");
        return std::nullopt;
    }
    ++createCount;
    return bookmarkFor(path);
}

std::optional<FolderBookmarks::Resolved> FakeFolderBookmarks::resolve(const QByteArray& bookmark, QString* error)
{
    // Skips the five characters of "fake:", so "fake:/a" gives "/a"; the prefix itself is checked
    // next.
    const QString path = QString::fromUtf8(bookmark.mid(5));
    if (!bookmark.startsWith("fake:") || unresolvable.contains(path)) {
        if (error)
            *error = QStringLiteral("bookmark does not resolve");
        return std::nullopt;
    }
    return Resolved{path, stale.contains(path)};
}

bool FakeFolderBookmarks::startAccessing(const QString& path)
{
    if (failingAccess.contains(path))
        return false;
    accessing.append(path);
    return true;
}

void FakeFolderBookmarks::stopAccessing(const QString& path)
{
    // Removes a single entry, so a path started twice stays listed until its second stop.
    accessing.removeOne(path);
}
