/*
 * Manages the folders a sandboxed application may reach, backed by bookmarks in the user defaults.
 * An enabled object restores the stored bookmarks when constructed; later additions go through
 * addGrant() and removals through revokeAccess(). Both edit m_bookmarks and m_accessedFolders
 * together, store the bookmarks and call publish(), which updates the public list, emits the
 * signals and sets the process-wide home flag that effectiveHomeDirectory() reads. The two lists
 * share their indexes, so they must change in step.
 */
#include "Services/SandboxFolderAccess.h"

#include "Platform/FolderBookmarks.h"
#include "Platform/UserDefaults.h"
#include "Services/CanonicalPath.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>

#include <atomic>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcFolderAccess, "Quillora.SandboxFolderAccess")

// -1: not read yet.
std::atomic<int> g_isSandboxed{-1};
// Whether a granted folder covers the user's home; written on the main thread after every
// change of the grants, read from any thread.
std::atomic<bool> g_homeIsGranted{false};

} // namespace

SandboxFolderAccess::SandboxFolderAccess(UserDefaults& defaults, bool isEnabled, FolderBookmarks& bookmarks, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_isEnabled(isEnabled)
    , m_bookmarkMaker(bookmarks)
    , m_folderPicker(&SandboxFolderAccess::pickFoldersWithDialog)
{
    if (m_isEnabled)
        restoreGrants();
}

SandboxFolderAccess::~SandboxFolderAccess() = default;

SandboxFolderAccess& SandboxFolderAccess::shared()
{
    // Never deleted, so it remains usable while other statics are destroyed at exit. Whether it is
    // enabled is settled by the first call; detectSandboxAgain() does not change that later.
    static SandboxFolderAccess* instance =
        new SandboxFolderAccess(UserDefaults::standard(), isSandboxed(), FolderBookmarks::standard());
    return *instance;
}

bool SandboxFolderAccess::isSandboxed()
{
    // Threads that find -1 at the same time each read the environment and store the same value, so
    // no lock is needed.
    int value = g_isSandboxed.load();
    if (value < 0) {
        value = std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr ? 1 : 0;
        g_isSandboxed.store(value);
    }
    return value == 1;
}

void SandboxFolderAccess::detectSandboxAgain()
{
    g_isSandboxed.store(-1);
}

QString SandboxFolderAccess::userHomeDirectory()
{
    // The password database names the user's real home, whereas in the sandbox the HOME variable
    // points into the container. The strings in the entry lie in the buffer, so the path is copied
    // out before the lambda returns.
    static const QString home = [] {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            return CanonicalPath::standardized(QFile::decodeName(found->pw_dir));
        return QString();
    }();
    return home.isEmpty() ? CanonicalPath::standardized(QDir::homePath()) : home;
}

QString SandboxFolderAccess::effectiveHomeDirectory()
{
    // Without a grant that covers it, the real home is out of reach, so the home the process was
    // given is used.
    if (isSandboxed() && g_homeIsGranted.load())
        return userHomeDirectory();
    return CanonicalPath::standardized(QDir::homePath());
}

bool SandboxFolderAccess::covers(const QString& grantedFolder, const QString& path)
{
    const QString granted = CanonicalPath::standardized(grantedFolder);
    const QString target = CanonicalPath::standardized(path);
    // The added slash keeps "/data/a" from covering "/data/ab" while it still covers "/data/a/x".
    // Root is tested separately because it would become "//", which no standardized path starts
    // with.
    return granted == target || granted == QLatin1String("/") || target.startsWith(granted + QLatin1Char('/'));
}

bool SandboxFolderAccess::hasHomeAccess() const
{
    return m_hasHomeAccess;
}

void SandboxFolderAccess::restoreGrants()
{
    QList<QByteArray> stored;
    const QVariantList items = m_defaults.arrayValue(grantsKey).value_or(QVariantList());
    for (const QVariant& item : items) {
        // One item of another type discards the whole list. The stored array itself is left as it
        // is, since nothing counts as changed.
        if (item.typeId() != QMetaType::QByteArray) {
            stored.clear();
            break;
        }
        stored.append(item.toByteArray());
    }

    bool changed = false;
    for (const QByteArray& bookmark : stored) {
        const auto resolved = m_bookmarkMaker.resolve(bookmark);
        if (!resolved) {
            // A bookmark that no longer resolves is left out of both lists, and the save after the
            // loop removes it from the defaults as well.
            changed = true;
            continue;
        }
        const QString path = CanonicalPath::standardized(resolved->path);
        if (!m_bookmarkMaker.startAccessing(path)) {
            changed = true;
            continue;
        }
        QByteArray kept = bookmark;
        // A stale bookmark still resolved, but it should be made anew. That happens after access
        // has started, as the folder must be reachable for it; if it fails, the old bookmark is
        // kept.
        if (resolved->isStale) {
            changed = true;
            if (const auto fresh = m_bookmarkMaker.create(path))
                kept = *fresh;
        }
        m_bookmarks.append(kept);
        m_accessedFolders.append(path);
    }
    if (changed)
        storeBookmarks();
    // Runs even when nothing was restored, so that the home flag matches this object's grants.
    publish();
}

bool SandboxFolderAccess::requestAccess()
{
    if (!m_isEnabled)
        return false;
    const auto chosen = m_folderPicker ? m_folderPicker() : std::nullopt;
    if (!chosen)
        return false;
    bool added = false;
    // The call stands to the left of "||", so the remaining folders are still added after one has
    // succeeded.
    for (const QString& folder : *chosen)
        added = addGrant(folder) || added;
    return added;
}

bool SandboxFolderAccess::grantAccess(const QString& path)
{
    // While disabled no grant is needed, so the path counts as accessible; requestAccess() returns
    // false in that case because it added nothing.
    if (!m_isEnabled)
        return true;
    // A path inside a granted folder needs no bookmark of its own.
    for (const QString& granted : m_grantedFolders) {
        if (covers(granted, path))
            return true;
    }
    return addGrant(path);
}

void SandboxFolderAccess::revokeAccess(const QString& path)
{
    // Only the exact folder matches: revoking "/data/a/x" does nothing when the grant is for
    // "/data/a".
    const qsizetype index = m_accessedFolders.indexOf(CanonicalPath::standardized(path));
    if (index < 0)
        return;
    m_bookmarkMaker.stopAccessing(m_accessedFolders.at(index));
    m_accessedFolders.removeAt(index);
    m_bookmarks.removeAt(index);
    storeBookmarks();
    publish();
}

bool SandboxFolderAccess::addGrant(const QString& folder)
{
    const QString path = CanonicalPath::standardized(folder);
    // Only an exact duplicate is refused, and it counts as not added. A folder inside a granted
    // one still gets its own entry when it comes from requestAccess().
    if (m_accessedFolders.contains(path))
        return false;
    QString error;
    const auto bookmark = m_bookmarkMaker.create(path, &error);
    if (!bookmark) {
        qCCritical(lcFolderAccess, "Could not bookmark a granted folder: %s", qUtf8Printable(error));
        return false;
    }
    if (!m_bookmarkMaker.startAccessing(path)) {
        qCCritical(lcFolderAccess, "Could not start access to a granted folder");
        return false;
    }
    // Both lists are touched only once the bookmark exists and access has started, so a failure
    // above leaves the grants as they were.
    m_bookmarks.append(*bookmark);
    m_accessedFolders.append(path);
    storeBookmarks();
    publish();
    return true;
}

void SandboxFolderAccess::storeBookmarks()
{
    QVariantList items;
    for (const QByteArray& bookmark : m_bookmarks)
        items.append(bookmark);
    m_defaults.setArray(grantsKey, items);
}

void SandboxFolderAccess::publish()
{
    // The public list is replaced before the signal, so that slots read the new folders.
    if (m_grantedFolders != m_accessedFolders) {
        m_grantedFolders = m_accessedFolders;
        Q_EMIT grantedFoldersChanged();
    }
    const QString home = userHomeDirectory();
    bool homeGranted = false;
    for (const QString& granted : m_grantedFolders)
        homeGranted = homeGranted || covers(granted, home);
    // Set before the signal below, so that a slot calling effectiveHomeDirectory() already gets
    // the new home.
    g_homeIsGranted.store(homeGranted);
    if (m_hasHomeAccess != homeGranted) {
        m_hasHomeAccess = homeGranted;
        Q_EMIT hasHomeAccessChanged();
    }
}

std::optional<QStringList> SandboxFolderAccess::pickFoldersWithDialog()
{
    QFileDialog dialog(nullptr, QStringLiteral("Grant Access"), userHomeDirectory());
    // The platform's own dialog cannot choose several folders at once.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true);  // no button for making folders
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Grant Access"));
    // These are the inner views of Qt's own dialog, so they exist only with the native one turned
    // off. The change must follow setFileMode(), which puts them back to single selection.
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The message takes a new last row across all columns. With any other layout the dialog simply
    // appears without it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(QStringLiteral("Choose folders the terminal may read and write. Choose your home "
                                                  "folder to load your shell configuration and SSH keys."));
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}
