#pragma once

#include "Models/ShortcutChord.h"

#include <QString>
#include <QUuid>

#include <optional>

// A shortcut the user defined: a named command line, optionally on a key chord.
struct CustomShortcut {
    QUuid id;
    QString name;
    QString command;
    std::optional<ShortcutChord> chord;

    friend bool operator==(const CustomShortcut&, const CustomShortcut&) = default;
};
