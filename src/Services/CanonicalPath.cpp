#include "Services/CanonicalPath.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace CanonicalPath {

namespace {

std::optional<QString> relativeByText(const QString& item, const QString& root)
{
    if (item == root)
        return QString();
    const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
    if (item.startsWith(prefix))
        return item.mid(prefix.size());
    return std::nullopt;
}

} // namespace

QString standardized(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

std::optional<QString> resolvedCanonicalPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> relativePath(const QString& item, const QString& root)
{
    const QString plainItem = standardized(item);
    const QString plainRoot = standardized(root);
    const QString canonicalItem = resolvedCanonicalPath(plainItem).value_or(plainItem);
    const QString canonicalRoot = resolvedCanonicalPath(plainRoot).value_or(plainRoot);
    if (auto relative = relativeByText(canonicalItem, canonicalRoot))
        return relative;
    return relativeByText(plainItem, plainRoot);
}

} // namespace CanonicalPath
