#pragma once

#include <QString>

// One entry of a codebase tree level.
//
// `relativePath` is the entry's path below the tree root: folder names joined with "/", no
// leading or trailing "/", never a ".." component; it is the entry's identity in the tree.
// `path` is the absolute path the listing produced (the tree root joined with the relative
// path, links not resolved).
struct FileTreeNode {
    QString relativePath;
    QString name;
    QString path;
    // A real folder; a symbolic link, even to a folder, is not one (the tree never walks
    // through links, so a link loop cannot make it endless).
    bool isDirectory = false;

    friend bool operator==(const FileTreeNode&, const FileTreeNode&) = default;
};
