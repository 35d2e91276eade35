#pragma once

#include "Models/ShortcutChord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// A shortcut the user defined: a named command line, optionally on a key chord.
struct CustomShortcut {
    QUuid id;
    QString name;
    QString command;
    std::optional<ShortcutChord> chord;

    // {"id": "<UUID>", "name": ..., "command": ..., "chord": {...}}; "chord" is left out
    // without a chord and reads as none when missing or null. A missing or mistyped required
    // key, a bad UUID or a bad chord reads as none.
    QJsonObject toJson() const;
    static std::optional<CustomShortcut> fromJson(const QJsonValue& value);

    friend bool operator==(const CustomShortcut&, const CustomShortcut&) = default;
};
