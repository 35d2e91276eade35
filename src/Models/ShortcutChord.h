#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QKeyCombination>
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

    // The chord a key press records, or none: the key must be one printable character (not
    // Return, Tab, Escape, arrows or function keys) held with at least one of Ctrl, Alt and
    // Shift (Shift alone counts), and without the Super key. The key is kept in lower case,
    // a US-shifted punctuation key as its unshifted key; the modifiers are this desktop's own
    // (control, option, shift, in that order), so the chord reads back as the keys pressed.
    static std::optional<ShortcutChord> fromKeyPress(QKeyCombination pressed);

    // The key combination the chord answers to on this desktop (empty unless keyEquivalent is
    // exactly one character).
    QKeyCombination keyCombination() const;

    // {"keyEquivalent": ..., "modifiers": [...]}, both required on reading and taken exactly
    // as written; a missing key, a wrong type or an unknown modifier name reads as none.
    QJsonObject toJson() const;
    static std::optional<ShortcutChord> fromJson(const QJsonValue& value);

    // The KeyChords modifier bits of `modifiers`.
    int keyChordModifiers() const;

    // The menu sequences of the chord: its key (the first character of keyEquivalent, or
    // `keyWhenEmpty` when that is empty) with its modifiers.
    QList<QKeySequence> keySequences(QChar keyWhenEmpty) const;

    friend bool operator==(const ShortcutChord&, const ShortcutChord&) = default;
};
