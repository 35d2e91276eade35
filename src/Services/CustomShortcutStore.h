#pragma once

#include "Models/CustomShortcut.h"
#include "Models/PinnedShortcut.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class UserDefaults;

// The user's custom command shortcuts and the (at most three) shortcuts pinned to the main
// toolbar. The menus list the custom shortcuts under "Custom Shortcuts"; the toolbar shows one
// button per pinned slot.
//
// This is the store's outline as the main window uses it: it publishes both lists and knows
// its file ("custom_shortcuts.json" in the support folder unless another is given) and the
// user-defaults key of the pinned list, but it reads and writes neither until the shortcut
// editor fills it in; the lists start empty.
//
// Main thread only.
class CustomShortcutStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<CustomShortcut> shortcuts READ shortcuts NOTIFY shortcutsChanged)
    Q_PROPERTY(QList<PinnedShortcut> pinned READ pinned NOTIFY pinnedChanged)

public:
    static inline const QString pinnedDefaultsKey = QStringLiteral("pinnedToolbarShortcuts");
    static constexpr qsizetype maximumPinned = 3;

    // No storage path: "custom_shortcuts.json" in the application's support folder. No
    // defaults: the standard user defaults.
    explicit CustomShortcutStore(const std::optional<QString>& storagePath = std::nullopt,
                                 UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~CustomShortcutStore() override;

    QString storagePath() const { return m_storagePath; }

    // In creation order.
    QList<CustomShortcut> shortcuts() const { return m_shortcuts; }
    void setShortcuts(const QList<CustomShortcut>& shortcuts);

    // In slot order; a longer list keeps its first three.
    QList<PinnedShortcut> pinned() const { return m_pinned; }
    void setPinned(const QList<PinnedShortcut>& pinned);

Q_SIGNALS:
    void shortcutsChanged();
    void pinnedChanged();

private:
    QString m_storagePath;
    UserDefaults* m_defaults;
    QList<CustomShortcut> m_shortcuts;
    QList<PinnedShortcut> m_pinned;
};
