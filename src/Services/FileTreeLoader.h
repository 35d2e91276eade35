#pragma once

#include "Models/FileTreeAccessError.h"
#include "Models/FileTreeNode.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

class FolderBookmarks;

// Lists one level of a codebase tree. Holds no state, so the store calls it from background
// threads; it touches no observable object.
//
// A level is named by its relative path below the tree root. A path with a ".." component is
// refused before the disk is touched, so a stored or reported path can never climb out of the
// tree. Names beginning with "." are left out. Entries come folders first, then by name in
// case-insensitive, locale-aware order; equal names keep the listing's order.
class FileTreeLoader {
public:
    // The file system's failure: errno of the listing and its description.
    struct SystemError {
        int code = 0;
        QString description;
    };
    using Failure = std::variant<FileTreeAccessError, SystemError>;

    struct Result {
        QList<FileTreeNode> nodes;
        std::optional<Failure> failure;
        bool succeeded() const { return !failure.has_value(); }
    };

    // `bookmarks` opens and closes the root's access around each listing (the sandbox's
    // scope); the real bookmarks when null.
    explicit FileTreeLoader(FolderBookmarks* bookmarks = nullptr);

    // The entries of the level `relativePath` under `rootPath`. A refused listing (EACCES or
    // EPERM) becomes notScoped only when `requireSecurityScope` is true and the process runs
    // in the sandbox; otherwise every file-system failure comes back as it was.
    Result loadChildren(const QString& relativePath, const QString& rootPath, bool requireSecurityScope) const;

    // The absolute path of a level, or traversalNotAllowed for a path with a ".." component.
    static std::variant<QString, FileTreeAccessError> path(const QString& relativePath, const QString& rootPath);

    // `name` joined below `relativePath` ("" + name = name; an empty name leaves the path).
    static QString appendingPathComponent(const QString& name, const QString& relativePath);

    // The folders that contain `relativePath`: nothing for none; the root level ("") for the
    // root level and for a top-level name; else the root level and every proper prefix
    // (a/b/c gives "", a and a/b).
    static QSet<QString> ancestorRelativePaths(const std::optional<QString>& relativePath);

    // The display order: folders first, then names compared case-insensitively for the
    // user's locale; a stable sort.
    static void sortNodes(QList<FileTreeNode>& nodes);

private:
    FolderBookmarks* m_bookmarks;
};
