#include "Services/CustomShortcutStore.h"

#include "Platform/AppPaths.h"
#include "Platform/JsonFile.h"
#include "Platform/KeyChords.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCustomShortcutStore, "Quillora.CustomShortcutStore")

namespace {

bool sameChord(const ShortcutChord& a, const ShortcutChord& b)
{
    if (a.keyEquivalent.toLower() == b.keyEquivalent.toLower() && a.modifiers == b.modifiers)
        return true;
    // Two designed forms may press the same keys here (Ctrl+Shift+Alt is both shift-command
    // and option-command); one key press can only run one of them.
    const QKeyCombination combination = a.keyCombination();
    return combination != QKeyCombination() && combination == b.keyCombination();
}

} // namespace

CustomShortcutStore::CustomShortcutStore(const std::optional<QString>& storagePath, UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_storagePath(storagePath.value_or(QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("custom_shortcuts.json"))))
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    QDir().mkpath(QFileInfo(m_storagePath).absolutePath());
    load();
    loadPinned();
}

CustomShortcutStore::~CustomShortcutStore() = default;

void CustomShortcutStore::load()
{
    const JsonFile::ReadResult result = JsonFile::read(m_storagePath);
    switch (result.status) {
    case JsonFile::ReadStatus::Missing:
        return;
    case JsonFile::ReadStatus::Unreadable:
        qCWarning(lcCustomShortcutStore, "Failed to load custom shortcuts: %s; the file is left as it is",
                  qPrintable(result.error));
        m_mayWriteFile = false;
        return;
    case JsonFile::ReadStatus::Undecodable:
        qCWarning(lcCustomShortcutStore, "Failed to load custom shortcuts: %s", qPrintable(result.error));
        m_setAsideBeforeWrite = true;
        return;
    case JsonFile::ReadStatus::Ok:
        break;
    }
    if (!result.document.isArray()) {
        qCWarning(lcCustomShortcutStore, "Failed to load custom shortcuts: the file does not hold a list");
        m_setAsideBeforeWrite = true;
        return;
    }
    for (const QJsonValue& entry : result.document.array()) {
        if (const std::optional<CustomShortcut> shortcut = CustomShortcut::fromJson(entry)) {
            m_shortcuts.append(*shortcut);
        } else {
            qCWarning(lcCustomShortcutStore, "Skipped a custom shortcut that could not be read");
            m_unreadableEntries.append(entry);
        }
    }
}

void CustomShortcutStore::loadPinned()
{
    const std::optional<QByteArray> data = m_defaults->dataValue(pinnedDefaultsKey);
    if (!data)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (!document.isArray()) {
        qCWarning(lcCustomShortcutStore, "Failed to load pinned shortcuts: %s",
                  error.error != QJsonParseError::NoError ? qPrintable(error.errorString()) : "not a list");
        return;
    }
    for (const QJsonValue& entry : document.array()) {
        if (m_pinned.size() == maximumPinned)
            break;
        if (const std::optional<PinnedShortcut> pinned = PinnedShortcut::fromJson(entry))
            m_pinned.append(*pinned);
    }
}

void CustomShortcutStore::persist()
{
    if (!m_mayWriteFile) {
        qCWarning(lcCustomShortcutStore, "Failed to persist custom shortcuts: the file could not be read at start");
        return;
    }
    if (m_setAsideBeforeWrite) {
        const QString aside = m_storagePath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::copy(m_storagePath, aside)) {
            qCWarning(lcCustomShortcutStore, "Failed to persist custom shortcuts: could not keep a copy of the unreadable file");
            m_mayWriteFile = false;
            return;
        }
        m_setAsideBeforeWrite = false;
    }
    QJsonArray array;
    for (const CustomShortcut& shortcut : std::as_const(m_shortcuts))
        array.append(shortcut.toJson());
    for (const QJsonValue& entry : std::as_const(m_unreadableEntries))
        array.append(entry);
    if (const std::optional<QString> error = JsonFile::write(m_storagePath, array, JsonFile::Style::PrettySorted))
        qCWarning(lcCustomShortcutStore, "Failed to persist custom shortcuts: %s", qPrintable(*error));
}

void CustomShortcutStore::persistPinned()
{
    QJsonArray array;
    for (const PinnedShortcut& pinned : std::as_const(m_pinned))
        array.append(pinned.toJson());
    m_defaults->setData(pinnedDefaultsKey, JsonFile::serialize(array, JsonFile::Style::Compact));
}

std::variant<CustomShortcut, ShortcutStoreError> CustomShortcutStore::addShortcut(const QString& name, const QString& command,
                                                                                  const std::optional<ShortcutChord>& chord)
{
    const QString trimmedName = name.trimmed();
    const QString trimmedCommand = command.trimmed();
    if (trimmedName.isEmpty())
        return ShortcutStoreError::invalidName;
    if (trimmedCommand.isEmpty())
        return ShortcutStoreError::invalidCommand;
    if (chord) {
        if (chord->keyEquivalent.size() != 1 || chord->modifiers.isEmpty())
            return ShortcutStoreError::invalidChord;
        if (KeyChords::isReservedChord(chord->keyCombination()))
            return ShortcutStoreError::reservedShortcut;
        for (const CustomShortcut& existing : std::as_const(m_shortcuts)) {
            if (existing.chord && sameChord(*existing.chord, *chord))
                return ShortcutStoreError::duplicateShortcut;
        }
    }
    const CustomShortcut shortcut{QUuid::createUuid(), trimmedName, trimmedCommand, chord};
    m_shortcuts.append(shortcut);
    persist();
    Q_EMIT shortcutsChanged();
    return shortcut;
}

void CustomShortcutStore::deleteShortcut(const QUuid& id)
{
    const qsizetype removed = m_shortcuts.removeIf([&](const CustomShortcut& shortcut) { return shortcut.id == id; });
    const qsizetype unpinned = m_pinned.removeAll(PinnedShortcut::custom(id));
    persist();
    persistPinned();
    if (removed > 0)
        Q_EMIT shortcutsChanged();
    if (unpinned > 0)
        Q_EMIT pinnedChanged();
}

bool CustomShortcutStore::updatePinnedSlot(qsizetype index, const std::optional<PinnedShortcut>& shortcut)
{
    if (index < 0 || index >= maximumPinned)
        return false;
    if (!shortcut) {
        if (index >= m_pinned.size())
            return false;
        m_pinned.removeAt(index);
    } else {
        if (m_pinned.contains(*shortcut))
            return false;
        if (index < m_pinned.size())
            m_pinned[index] = *shortcut;
        else
            m_pinned.append(*shortcut);
    }
    persistPinned();
    Q_EMIT pinnedChanged();
    return true;
}

void CustomShortcutStore::removePinnedSlot(qsizetype index)
{
    if (index < 0 || index >= m_pinned.size())
        return;
    m_pinned.removeAt(index);
    persistPinned();
    Q_EMIT pinnedChanged();
}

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
