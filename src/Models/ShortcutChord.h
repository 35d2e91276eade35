#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// A modifier of a recorded chord, in its designed form; KeyChords maps it to this desktop's
// keys (command becomes Ctrl+Shift, option Alt, control Ctrl).
enum class ShortcutModifier {
    command,
    control,
    option,
    shift,
};

namespace ShortcutModifiers {
// "command", "control", "option", "shift".
QString rawValue(ShortcutModifier modifier);
std::optional<ShortcutModifier> fromRawValue(const QString& raw);
} // namespace ShortcutModifiers

// A key chord: one key and its modifiers, kept in the order they were built or read. It
// triggers a custom shortcut from the menu, or dictation.
struct ShortcutChord {
    QString keyEquivalent;
    QList<ShortcutModifier> modifiers;

    // The chord as this desktop spells it: "Ctrl+Shift+K", "Ctrl+Alt+Space".
    QString displayTitle() const;

    // The KeyChords modifier bits of `modifiers`.
    int keyChordModifiers() const;

    // The menu sequences of the chord: its key (the first character of keyEquivalent, or
    // `keyWhenEmpty` when that is empty) with its modifiers.
    QList<QKeySequence> keySequences(QChar keyWhenEmpty) const;

    friend bool operator==(const ShortcutChord&, const ShortcutChord&) = default;
};
