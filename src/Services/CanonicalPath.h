#pragma once

#include <QString>

#include <optional>

// Paths of files relative to a root folder, compared in a way that survives symbolic links and
// different spellings of the same folder.
namespace CanonicalPath {

// `path` made absolute (against the current folder) with "." and ".." components and repeated
// or trailing "/" removed. Symbolic links are not resolved.
QString standardized(const QString& path);

// The file system's canonical path of an existing item (links resolved); absent when the item
// cannot be reached.
std::optional<QString> resolvedCanonicalPath(const QString& path);

// `item` relative to `root`: empty for the root itself, the path below it without a leading
// "/" for anything inside, absent for anything outside. Canonical paths are compared first,
// then, when that fails, the standardised paths as given.
std::optional<QString> relativePath(const QString& item, const QString& root);

} // namespace CanonicalPath
