#pragma once

#include "Models/ShortcutKind.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct CustomShortcut;

// A shortcut as the menus and the toolbar show it.
struct ShortcutAction {
    QUuid id;
    QString title;
    QString symbol;
    ShortcutKind kind;

    // The built-in terminal shortcuts in menu order: Interrupt (Ctrl+C), Clear Screen (Ctrl+L),
    // EOF (Ctrl+D), Delete Line (Ctrl+U), Line Start (Ctrl+A), Line End (Ctrl+E), Delete Word
    // (Ctrl+W) and Home Directory ("cd ~"). Their ids are made once per run and never stored.
    static const QList<ShortcutAction>& builtins();

    // The first built-in whose kind is `kind`; none for a command other than "cd ~".
    static std::optional<ShortcutAction> builtinAction(const ShortcutKind& kind);

    // The menu's form of a custom shortcut: its id and name, its chord's text as the symbol
    // (empty without a chord), typing its command.
    static ShortcutAction fromCustomShortcut(const CustomShortcut& shortcut);

    friend bool operator==(const ShortcutAction&, const ShortcutAction&) = default;
};
