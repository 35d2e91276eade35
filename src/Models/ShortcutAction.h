#pragma once

#include "Models/ShortcutKind.h"

#include <QString>
#include <QUuid>

// A shortcut as the menus and the toolbar show it.
struct ShortcutAction {
    QUuid id;
    QString title;
    QString symbol;
    ShortcutKind kind;

    friend bool operator==(const ShortcutAction&, const ShortcutAction&) = default;
};
