#pragma once

#include "Platform/FolderBookmarks.h"

#include <QSet>
#include <QStringList>

// In-memory bookmarks for tests: no file system is touched. A bookmark is "fake:" and the path.
// Paths listed in the sets below make the matching step fail or report a stale bookmark.
class FakeFolderBookmarks final : public FolderBookmarks {
public:
    std::optional<QByteArray> create(const QString& path, QString* error = nullptr) override;
    std::optional<Resolved> resolve(const QByteArray& bookmark, QString* error = nullptr) override;
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString& path) override;

    static QByteArray bookmarkFor(const QString& path);

    QSet<QString> failingCreate;     // create() fails
    QSet<QString> unresolvable;      // resolve() fails (the folder is gone)
    QSet<QString> stale;             // resolve() reports a stale bookmark
    QSet<QString> failingAccess;     // startAccessing() fails
    int createCount = 0;
    QStringList accessing;           // started and not stopped, in order
};
