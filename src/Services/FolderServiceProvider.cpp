#include "Services/FolderServiceProvider.h"

#include "App/MainWindowPresenter.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcFolderService, "Quillora.FolderService")

QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> candidatePath(const QString& item)
{
    const QString line = trimmedBlanks(item);
    if (line.isEmpty())
        return std::nullopt;
    if (line.startsWith(QStringLiteral("file:"))) {
        const QUrl url(line);
        if (url.isValid() && url.isLocalFile())
            return url.toLocalFile();
        return std::nullopt;
    }
    QString path = line;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return path;
}

} // namespace

FolderServiceProvider::FolderServiceProvider(Present present, GrantAccess grantAccess, QObject* parent)
    : QObject(parent)
    , m_present(std::move(present))
    , m_grantAccess(std::move(grantAccess))
{
    if (!m_present)
        m_present = [] { MainWindowPresenter::shared().present(); };
    if (!m_grantAccess)
        m_grantAccess = [](const QString& folder) { return SandboxFolderAccess::shared().grantAccess(folder); };
}

FolderServiceProvider::~FolderServiceProvider() = default;

FolderServiceProvider& FolderServiceProvider::shared()
{
    static FolderServiceProvider* provider = new FolderServiceProvider();
    return *provider;
}

void FolderServiceProvider::setStore(SessionStore* store)
{
    m_store = store;
    flush();
}

QStringList FolderServiceProvider::folders(const QStringList& items)
{
    QStringList result;
    for (const QString& item : items) {
        const std::optional<QString> candidate = candidatePath(item);
        if (!candidate)
            continue;
        const QString path = QDir::cleanPath(*candidate);
        if (QFileInfo(path).isDir() && !result.contains(path))
            result.append(path);
    }
    return result;
}

std::optional<QString> FolderServiceProvider::openFolders(const QStringList& items)
{
    const QStringList found = folders(items);
    if (found.isEmpty())
        return onlyFoldersText;
    m_pendingFolders.append(found);
    flush();
    return std::nullopt;
}

void FolderServiceProvider::flush()
{
    if (!m_store || m_pendingFolders.isEmpty())
        return;
    const QStringList queued = std::exchange(m_pendingFolders, {});
    bool opened = false;
    for (const QString& folder : queued) {
        if (!m_grantAccess(folder)) {
            qCCritical(lcFolderService, "No access to a folder sent through the Services menu");
            continue;
        }
        if (!m_store)
            break;
        m_store->createSession(std::nullopt, folder);
        opened = true;
    }
    if (opened)
        m_present();
    else
        QApplication::beep();
}
