#include "Platform/TerminalView/TerminalLinkOpener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool TerminalLinkOpener::isOpenable(const QByteArray& address)
{
    if (address.isEmpty() || address.size() > 4096)
        return false;
    const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return url.host().isEmpty() || url.host() == QLatin1String("localhost");
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) && !url.host().isEmpty();
}

bool TerminalLinkOpener::open(const QByteArray& address)
{
    if (!isOpenable(address))
        return false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return false;
    // One argument, fully encoded: the address cannot pass options or words to xdg-open.
    const QString argument = QUrl(QString::fromUtf8(address), QUrl::StrictMode).toString(QUrl::FullyEncoded);
    if (argument.startsWith(QLatin1Char('-')))
        return false;
    return QProcess::startDetached(program, {argument});
}
