/*
 * Asks the file manager over D-Bus first and otherwise opens the item's folder, without selecting
 * the item. The short reveal() supplies the session bus and xdg-open to the longer one.
 */
#include "Platform/FileManagerReveal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace FileManagerReveal {

bool reveal(const QString& path)
{
    return reveal(path, QDBusConnection::sessionBus(), [](const QString& folder) {
        // The folder is passed as an argument, never through a shell.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
    });
}

bool reveal(const QString& path, const QDBusConnection& bus, const std::function<bool(const QString& folder)>& openFolder)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                           QStringLiteral("ShowItems"));
        // A URI as the interface wants it: percent-encoded ("my%20report.pdf").
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        // Waits at most 3000 ms; a timeout also comes back as an error message and so leads to the
        // folder instead.
        if (bus.call(call, QDBus::Block, 3000).type() != QDBusMessage::ErrorMessage)
            return true;
    }
    // Opens the parent folder, "/a" for "/a/b.txt"; an empty openFolder gives false.
    return openFolder && openFolder(QFileInfo(path).absolutePath());
}

} // namespace FileManagerReveal
