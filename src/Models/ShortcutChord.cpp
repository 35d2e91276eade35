#include "Models/ShortcutChord.h"

#include "Platform/KeyChords.h"

namespace ShortcutModifiers {

QString rawValue(ShortcutModifier modifier)
{
    switch (modifier) {
    case ShortcutModifier::command: return QStringLiteral("command");
    case ShortcutModifier::control: return QStringLiteral("control");
    case ShortcutModifier::option: return QStringLiteral("option");
    case ShortcutModifier::shift: return QStringLiteral("shift");
    }
    return {};
}

std::optional<ShortcutModifier> fromRawValue(const QString& raw)
{
    for (ShortcutModifier modifier :
         {ShortcutModifier::command, ShortcutModifier::control, ShortcutModifier::option, ShortcutModifier::shift}) {
        if (rawValue(modifier) == raw)
            return modifier;
    }
    return std::nullopt;
}

} // namespace ShortcutModifiers

int ShortcutChord::keyChordModifiers() const
{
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
    const QChar key = keyEquivalent.isEmpty() ? keyWhenEmpty : keyEquivalent.front();
    return KeyChords::sequences(key, keyChordModifiers());
}
