/*
 * Resolves a toolbar slot to its identifier, title, key label and action, and converts it to and
 * from JSON. A custom slot stores only a UUID, so title, label and action are looked up in the
 * list passed in on each call; a rename shows up without touching the slot, and a deleted shortcut
 * leaves the slot in place. Built-in slots take their data from ShortcutAction instead.
 */
#include "Models/PinnedShortcut.h"

#include <QJsonObject>

namespace {

// The result points into the caller's list, so it must not outlive that list or a change to it.
// Null means that no shortcut has the id.
const CustomShortcut* find(const QList<CustomShortcut>& shortcuts, const QUuid& id)
{
    for (const CustomShortcut& shortcut : shortcuts) {
        if (shortcut.id == id)
            return &shortcut;
    }
    return nullptr;
}

} // namespace

QString PinnedShortcut::id() const
{
    if (type == Type::custom)
        return QStringLiteral("custom-") + customID.toString(QUuid::WithoutBraces).toUpper();
    // The command text is part of the id because all command slots share one kind type and would
    // otherwise collide.
    if (kind.type == ShortcutKind::Type::command)
        return QStringLiteral("builtin-command-") + kind.command;
    return QStringLiteral("builtin-") + ShortcutKind::typeName(kind.type);
}

QString PinnedShortcut::resolvedTitle(const QList<CustomShortcut>& shortcuts) const
{
    if (type == Type::custom) {
        const CustomShortcut* found = find(shortcuts, customID);
        return found ? found->name : QStringLiteral("(Deleted)");
    }
    // The command text serves as the title without asking for an action, since most commands have
    // none and would end up with a blank button.
    if (kind.type == ShortcutKind::Type::command)
        return kind.command;
    const auto builtin = ShortcutAction::builtinAction(kind);
    return builtin ? builtin->title : QString();
}

QString PinnedShortcut::resolvedSymbol(const QList<CustomShortcut>& shortcuts) const
{
    if (type == Type::custom) {
        const CustomShortcut* found = find(shortcuts, customID);
        // Empty both for a deleted shortcut and for one without a chord.
        return found && found->chord ? found->chord->displayTitle() : QString();
    }
    if (kind.type == ShortcutKind::Type::command)
        return {};
    const auto builtin = ShortcutAction::builtinAction(kind);
    return builtin ? builtin->symbol : QString();
}

std::optional<ShortcutAction> PinnedShortcut::action(const QList<CustomShortcut>& shortcuts) const
{
    if (type == Type::custom) {
        const CustomShortcut* found = find(shortcuts, customID);
        if (!found)
            return std::nullopt;
        return ShortcutAction::fromCustomShortcut(*found);
    }
    return ShortcutAction::builtinAction(kind);
}

QJsonObject PinnedShortcut::toJson() const
{
    if (type == Type::custom)
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("custom")},
                           {QStringLiteral("customID"), customID.toString(QUuid::WithoutBraces).toUpper()}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("builtin")}, {QStringLiteral("kind"), kind.toJson()}};
}

std::optional<PinnedShortcut> PinnedShortcut::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("builtin")) {
        if (const std::optional<ShortcutKind> kind = ShortcutKind::fromJson(object.value(QStringLiteral("kind"))))
            return builtin(*kind);
        return std::nullopt;
    }
    if (type == QLatin1String("custom")) {
        const QJsonValue id = object.value(QStringLiteral("customID"));
        const QUuid uuid = id.isString() ? QUuid::fromString(id.toString()) : QUuid();
        // Text that is not a UUID parses to the null UUID, so this one test covers a missing id, a
        // non-string, malformed text and an explicit all-zero id.
        if (uuid.isNull())
            return std::nullopt;
        return custom(uuid);
    }
    return std::nullopt;
}
