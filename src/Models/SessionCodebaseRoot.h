#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A session's pinned codebase folder: its absolute path and, when one was made, the bookmark
// that re-opens it (see FolderBookmarks).
struct SessionCodebaseRoot {
    QString path;
    std::optional<QByteArray> bookmarkData;

    friend bool operator==(const SessionCodebaseRoot&, const SessionCodebaseRoot&) = default;
};
