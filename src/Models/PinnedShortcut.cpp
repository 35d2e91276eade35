#include "Models/PinnedShortcut.h"

namespace {

QString kindName(ShortcutKind::Type type)
{
    using Type = ShortcutKind::Type;
    switch (type) {
    case Type::command: return QStringLiteral("command");
    case Type::interrupt: return QStringLiteral("interrupt");
    case Type::clearScreen: return QStringLiteral("clearScreen");
    case Type::eof: return QStringLiteral("eof");
    case Type::deleteLine: return QStringLiteral("deleteLine");
    case Type::lineStart: return QStringLiteral("lineStart");
    case Type::lineEnd: return QStringLiteral("lineEnd");
    case Type::deleteWord: return QStringLiteral("deleteWord");
    }
    return {};
}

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
    if (kind.type == ShortcutKind::Type::command)
        return QStringLiteral("builtin-command-") + kind.command;
    return QStringLiteral("builtin-") + kindName(kind.type);
}

QString PinnedShortcut::resolvedTitle(const QList<CustomShortcut>& shortcuts) const
{
    if (type == Type::custom) {
        const CustomShortcut* found = find(shortcuts, customID);
        return found ? found->name : QStringLiteral("(Deleted)");
    }
    if (kind.type == ShortcutKind::Type::command)
        return kind.command;
    const auto builtin = ShortcutAction::builtinAction(kind);
    return builtin ? builtin->title : QString();
}

QString PinnedShortcut::resolvedSymbol(const QList<CustomShortcut>& shortcuts) const
{
    if (type == Type::custom) {
        const CustomShortcut* found = find(shortcuts, customID);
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
