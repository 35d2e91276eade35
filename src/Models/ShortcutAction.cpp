/*
 * Supplies menu entries from two sources: a fixed list built on first use, which lookups by kind
 * search, and custom shortcuts converted on request.
 */
#include "Models/ShortcutAction.h"

#include "Models/CustomShortcut.h"

const QList<ShortcutAction>& ShortcutAction::builtins()
{
    // A function-local static is initialised once, even with concurrent first calls. The random
    // ids therefore stay the same for the whole run, and the returned reference stays valid until
    // the program's static objects are destroyed.
    static const QList<ShortcutAction> actions = [] {
        const auto make = [](const char* title, const char* symbol, const ShortcutKind& kind) {
            return ShortcutAction{QUuid::createUuid(), QString::fromUtf8(title), QString::fromUtf8(symbol), kind};
        };
        using Type = ShortcutKind::Type;
        return QList<ShortcutAction>{
            make("Interrupt", "Ctrl+C", ShortcutKind::make(Type::interrupt)),
            make("Clear Screen", "Ctrl+L", ShortcutKind::make(Type::clearScreen)),
            make("EOF", "Ctrl+D", ShortcutKind::make(Type::eof)),
            make("Delete Line", "Ctrl+U", ShortcutKind::make(Type::deleteLine)),
            make("Line Start", "Ctrl+A", ShortcutKind::make(Type::lineStart)),
            make("Line End", "Ctrl+E", ShortcutKind::make(Type::lineEnd)),
            make("Delete Word", "Ctrl+W", ShortcutKind::make(Type::deleteWord)),
            make("Home Directory", "cd ~", ShortcutKind::makeCommand(QStringLiteral("cd ~"))),
        };
    }();
    return actions;
}

std::optional<ShortcutAction> ShortcutAction::builtinAction(const ShortcutKind& kind)
{
    // Compares the kind alone, so title and symbol play no part; the copy returned carries the
    // same id as the list entry.
    for (const ShortcutAction& action : builtins()) {
        if (action.kind == kind)
            return action;
    }
    return std::nullopt;
}

ShortcutAction ShortcutAction::fromCustomShortcut(const CustomShortcut& shortcut)
{
    // Keeping the shortcut's own id lets an entry be traced back to it, and repeated conversions
    // give equal ids.
    return {shortcut.id, shortcut.name, shortcut.chord ? shortcut.chord->displayTitle() : QString(),
            ShortcutKind::makeCommand(shortcut.command)};
}
