/*
 * Turns key chords into the forms the rest of the program needs: a title, menu sequences, a key
 * combination and JSON. The outputs meant for this desktop go through keyChordModifiers, which
 * reduces the modifier list to KeyChords bits, and KeyChords then does the platform mapping.
 * Chords come in either from a key press, which is normalised first, or from JSON, which is taken
 * as written, so a chord read from JSON can have an empty or longer key that the output methods
 * must handle.
 */
#include "Models/ShortcutChord.h"

#include "Platform/KeyChords.h"

#include <QJsonArray>

namespace ShortcutModifiers {

QString rawValue(ShortcutModifier modifier)
{
    switch (modifier) {
    case ShortcutModifier::command: return QStringLiteral("command");
    case ShortcutModifier::control: return QStringLiteral("control");
    case ShortcutModifier::option: return QStringLiteral("option");
    case ShortcutModifier::shift: return QStringLiteral("shift");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new modifier lacks a case.
    return {};
}

std::optional<ShortcutModifier> fromRawValue(const QString& raw)
{
    for (ShortcutModifier modifier :
         {ShortcutModifier::command, ShortcutModifier::control, ShortcutModifier::option, ShortcutModifier::shift}) {
        // Searching through rawValue keeps one table of spellings for both directions. The match
        // is exact and case-sensitive, so "Shift" is not found.
        if (rawValue(modifier) == raw)
            return modifier;
    }
    return std::nullopt;
}

} // namespace ShortcutModifiers

int ShortcutChord::keyChordModifiers() const
{
    // Bits are OR-ed together, so neither the order of the list nor a repeated modifier changes
    // the result.
    int bits = 0;
    for (ShortcutModifier modifier : modifiers) {
        switch (modifier) {
        case ShortcutModifier::command: bits |= KeyChords::CommandModifier; break;
        case ShortcutModifier::control: bits |= KeyChords::ControlModifier; break;
        case ShortcutModifier::option: bits |= KeyChords::OptionModifier; break;
        case ShortcutModifier::shift: bits |= KeyChords::ShiftModifier; break;
        }
    }
    return bits;
}

QString ShortcutChord::displayTitle() const
{
    if (keyEquivalent.isEmpty())
        return {};
    if (keyEquivalent.size() != 1) {
        // Not a single key: the modifiers as they map, then the text as written.
        const QString prefix = KeyChords::text(QChar(u'x'), keyChordModifiers()).chopped(1);
        return prefix + keyEquivalent.toUpper();
    }
    return KeyChords::text(keyEquivalent.front(), keyChordModifiers());
}

QList<QKeySequence> ShortcutChord::keySequences(QChar keyWhenEmpty) const
{
    // A longer key text is cut to its first character here, whereas keyCombination answers empty
    // for it.
    const QChar key = keyEquivalent.isEmpty() ? keyWhenEmpty : keyEquivalent.front();
    return KeyChords::sequences(key, keyChordModifiers());
}

std::optional<ShortcutChord> ShortcutChord::fromKeyPress(QKeyCombination pressed)
{
    // The keypad flag is dropped, so a digit from the keypad records the same chord as one from
    // the main row.
    const Qt::KeyboardModifiers held = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
    if (held & Qt::MetaModifier)
        return std::nullopt;
    const int key = pressed.key();
    // Qt's codes of printable Latin-1 keys are their (upper-case) code points; everything
    // else (Return, Tab, arrows, function and modifier keys) lies far above.
    if (key < 0x20 || key > 0xff || key == 0x7f)
        return std::nullopt;
    QChar character(static_cast<char16_t>(key));
    if (held & Qt::ShiftModifier) {
        // Shift stays in the modifiers, so the key itself goes back to its unshifted form:
        // Ctrl+Shift+? is kept as "/" with control and shift. A null answer leaves the character
        // as it was.
        if (const QChar plain = KeyChords::unshifted(character); !plain.isNull())
            character = plain;
    }
    // Equality compares the lists in order, so this fixed order makes equal presses give equal
    // chords. Ctrl+Shift+K becomes "k" with control and shift, never with command.
    QList<ShortcutModifier> modifiers;
    if (held & Qt::ControlModifier)
        modifiers.append(ShortcutModifier::control);
    if (held & Qt::AltModifier)
        modifiers.append(ShortcutModifier::option);
    if (held & Qt::ShiftModifier)
        modifiers.append(ShortcutModifier::shift);
    if (modifiers.isEmpty())
        return std::nullopt;
    return ShortcutChord{QString(character.toLower()), modifiers};
}

QKeyCombination ShortcutChord::keyCombination() const
{
    if (keyEquivalent.size() != 1)
        return {};
    return KeyChords::combination(keyEquivalent.front(), keyChordModifiers());
}

QJsonObject ShortcutChord::toJson() const
{
    QJsonArray names;
    for (ShortcutModifier modifier : modifiers)
        names.append(ShortcutModifiers::rawValue(modifier));
    return QJsonObject{{QStringLiteral("keyEquivalent"), keyEquivalent}, {QStringLiteral("modifiers"), names}};
}

std::optional<ShortcutChord> ShortcutChord::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue key = object.value(QStringLiteral("keyEquivalent"));
    const QJsonValue names = object.value(QStringLiteral("modifiers"));
    if (!key.isString() || !names.isArray())
        return std::nullopt;
    ShortcutChord chord{key.toString(), {}};
    for (const QJsonValue& name : names.toArray()) {
        const std::optional<ShortcutModifier> modifier =
            name.isString() ? ShortcutModifiers::fromRawValue(name.toString()) : std::nullopt;
        // One bad name rejects the whole chord; skipping it would leave a chord with fewer
        // modifiers than were stored. An empty array passes.
        if (!modifier)
            return std::nullopt;
        chord.modifiers.append(*modifier);
    }
    return chord;
}
