#pragma once

#include "Platform/FolderBookmarks.h"

// Bookmarks that store the folder's absolute path as UTF-8. A bookmark resolves while a folder
// exists at that path; entering it only checks that this user may search it.
class PathFolderBookmarks final : public FolderBookmarks {
public:
    std::optional<QByteArray> create(const QString& path, QString* error = nullptr) override;
    std::optional<Resolved> resolve(const QByteArray& bookmark, QString* error = nullptr) override;
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString& path) override;
};
