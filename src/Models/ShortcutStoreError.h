#pragma once

#include <QString>

// Why the custom shortcut store refused a new shortcut; each has one sentence the editor shows.
enum class ShortcutStoreError {
    invalidName,
    invalidCommand,
    invalidChord,
    duplicateShortcut,
    reservedShortcut,
};

namespace ShortcutStoreErrors {

inline QString errorDescription(ShortcutStoreError error)
{
    switch (error) {
    case ShortcutStoreError::invalidName: return QStringLiteral("Enter a shortcut name.");
    case ShortcutStoreError::invalidCommand: return QStringLiteral("Enter a command for the shortcut.");
    case ShortcutStoreError::invalidChord:
        return QStringLiteral("Press a shortcut with at least one modifier and one key.");
    case ShortcutStoreError::duplicateShortcut: return QStringLiteral("That shortcut is already in use.");
    case ShortcutStoreError::reservedShortcut: return QStringLiteral("That keyboard shortcut is reserved.");
    }
    return {};
}

} // namespace ShortcutStoreErrors
