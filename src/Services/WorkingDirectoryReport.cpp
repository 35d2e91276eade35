#include "Services/WorkingDirectoryReport.h"

#include "Services/CanonicalPath.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

namespace WorkingDirectoryReport {

namespace {

std::optional<QString> pathOfFileUrl(const QString& location, const QString& localHostName)
{
    QUrl url(location, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(QString::fromLatin1(QUrl::toPercentEncoding(location, "/:@!$&'()*+,;=~")), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
        && host.compare(localHostName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

} // namespace

std::optional<QString> directory(const QString& location, const QString& localHostName)
{
    std::optional<QString> path;
    if (location.startsWith(QLatin1String("file:")))
        path = pathOfFileUrl(location, localHostName);
    else if (location.startsWith(QLatin1Char('/')))
        path = location;
    if (!path || !path->startsWith(QLatin1Char('/')))
        return std::nullopt;
    const auto canonical = CanonicalPath::resolvedCanonicalPath(*path);
    if (!canonical || !QFileInfo(*canonical).isDir())
        return std::nullopt;
    return canonical;
}

std::optional<QString> directory(const QString& location)
{
    return directory(location, QSysInfo::machineHostName());
}

} // namespace WorkingDirectoryReport
