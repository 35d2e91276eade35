#include "Services/CustomShortcutStore.h"

#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"

#include <QDir>

CustomShortcutStore::CustomShortcutStore(const std::optional<QString>& storagePath, UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_storagePath(storagePath.value_or(QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("custom_shortcuts.json"))))
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
}

CustomShortcutStore::~CustomShortcutStore() = default;

void CustomShortcutStore::setShortcuts(const QList<CustomShortcut>& shortcuts)
{
    if (m_shortcuts == shortcuts)
        return;
    m_shortcuts = shortcuts;
    Q_EMIT shortcutsChanged();
}

void CustomShortcutStore::setPinned(const QList<PinnedShortcut>& pinned)
{
    const QList<PinnedShortcut> kept = pinned.mid(0, maximumPinned);
    if (m_pinned == kept)
        return;
    m_pinned = kept;
    Q_EMIT pinnedChanged();
}
