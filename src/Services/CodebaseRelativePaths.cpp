#include "Services/CodebaseRelativePaths.h"

namespace CodebaseRelativePaths {

QSet<QString> sanitizedExpandedRelativePaths(const QStringList& stored)
{
    QSet<QString> kept;
    for (const QString& path : stored) {
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
            continue;
        if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String("..")))
            continue;
        kept.insert(path);
    }
    return kept;
}

} // namespace CodebaseRelativePaths
