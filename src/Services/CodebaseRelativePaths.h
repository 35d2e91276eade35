#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Relative paths inside a session's codebase tree.
namespace CodebaseRelativePaths {

// The stored list of expanded folders reduced to entries that are safe to join to the tree
// root: not empty, not beginning with "/", and without a ".." component (components split at
// "/", empty components ignored). Duplicates collapse.
QSet<QString> sanitizedExpandedRelativePaths(const QStringList& stored);

} // namespace CodebaseRelativePaths
