#pragma once

#include <QString>

// Why a codebase tree level could not be listed for reasons of access rather than of the file
// system: the listing was refused inside the sandbox, or the relative path climbs out of the
// tree root.
enum class FileTreeAccessError {
    notScoped,
    traversalNotAllowed,
};

// The case's name as log lines show it: "notScoped", "traversalNotAllowed".
inline QString fileTreeAccessErrorName(FileTreeAccessError error)
{
    return error == FileTreeAccessError::notScoped ? QStringLiteral("notScoped") : QStringLiteral("traversalNotAllowed");
}
