#pragma once

#include "Models/CustomShortcut.h"
#include "Models/PinnedShortcut.h"
#include "Models/ShortcutStoreError.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

class UserDefaults;

// The user's custom command shortcuts and the (at most three) shortcuts pinned to the main
// toolbar. The menus list the custom shortcuts under "Custom Shortcuts"; the toolbar shows one
// button per pinned slot; the settings window's editors change both.
//
// The custom shortcuts live in "custom_shortcuts.json" (a pretty-printed, key-sorted JSON
// array, replaced atomically on each change); the pinned list under the user default
// "pinnedToolbarShortcuts" (the UTF-8 bytes of a compact JSON array). Both are read once at
// creation and written after every change.
//
// Reading never loses the user's file: an entry that cannot be read is skipped for this run
// but written back unchanged with the others; a file that is not a JSON array is copied aside
// ("custom_shortcuts.json.unreadable") before the first change replaces it; a file that cannot
// be read at all is kept and not written during the run.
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
    // In slot order, never more than three, never the same shortcut twice.
    QList<PinnedShortcut> pinned() const { return m_pinned; }

    // Checks, in order: the trimmed name is not empty, the trimmed command is not empty, and
    // a chord (when given) holds one key and at least one modifier, is not reserved
    // (KeyChords::isReservedChord) and is not taken by another custom shortcut (same key
    // ignoring case and the same modifiers in the same order, or the same keys on this
    // desktop). Appends the shortcut with a new id, the trimmed texts and the chord as given,
    // and writes the file. The first failed check is returned and nothing changes.
    std::variant<CustomShortcut, ShortcutStoreError> addShortcut(const QString& name, const QString& command,
                                                                 const std::optional<ShortcutChord>& chord);

    // Removes the shortcut and every slot pinning it; writes both lists.
    void deleteShortcut(const QUuid& id);

    // Sets (or, with none, clears) toolbar slot `index` (0...2). Refused (false, nothing
    // written) for an index out of range, clearing a slot that does not exist, or a shortcut
    // that is already pinned anywhere. A slot past the end appends, so slots have no gaps.
    bool updatePinnedSlot(qsizetype index, const std::optional<PinnedShortcut>& shortcut);

    // Removes slot `index` when it exists; later slots move up.
    void removePinnedSlot(qsizetype index);

    // Replace the lists in memory without writing them (for views under test).
    void setShortcuts(const QList<CustomShortcut>& shortcuts);
    void setPinned(const QList<PinnedShortcut>& pinned);

Q_SIGNALS:
    void shortcutsChanged();
    void pinnedChanged();

private:
    void load();
    void loadPinned();
    void persist();
    void persistPinned();

    QString m_storagePath;
    UserDefaults* m_defaults;
    QList<CustomShortcut> m_shortcuts;
    QList<PinnedShortcut> m_pinned;
    // Entries of the file this run could not read; written back after the others.
    QJsonArray m_unreadableEntries;
    // False when the file exists but could not be read (or set aside): it is then left alone.
    bool m_mayWriteFile = true;
    // A file that is not a JSON array, to be copied aside before the first write.
    bool m_setAsideBeforeWrite = false;
};
