#pragma once

#include "Models/CustomShortcut.h"
#include "Models/ShortcutAction.h"
#include "Models/ShortcutKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What a toolbar slot holds: a built-in shortcut kind, or the id of a custom shortcut (which
// may have been deleted since).
struct PinnedShortcut {
    enum class Type { builtin, custom };

    Type type = Type::builtin;
    ShortcutKind kind;   // builtin only
    QUuid customID;      // custom only

    static PinnedShortcut builtin(const ShortcutKind& kind) { return {Type::builtin, kind, {}}; }
    static PinnedShortcut custom(const QUuid& id) { return {Type::custom, {}, id}; }

    // "builtin-interrupt" ... "builtin-command-<text>", "custom-<UUID>".
    QString id() const;

    // Against the current custom shortcuts: the button's title ("(Deleted)" for a custom
    // shortcut that is gone), its key label (possibly empty) and the action it runs (none
    // when the custom shortcut is gone, or for a command other than "cd ~").
    QString resolvedTitle(const QList<CustomShortcut>& shortcuts) const;
    QString resolvedSymbol(const QList<CustomShortcut>& shortcuts) const;
    std::optional<ShortcutAction> action(const QList<CustomShortcut>& shortcuts) const;

    // {"type": "builtin", "kind": {...}} or {"type": "custom", "customID": "<UUID>"}; any
    // other form (an unknown type, a missing kind, a bad UUID) reads as none.
    QJsonObject toJson() const;
    static std::optional<PinnedShortcut> fromJson(const QJsonValue& value);

    friend bool operator==(const PinnedShortcut& a, const PinnedShortcut& b)
    {
        return a.type == b.type && (a.type == Type::builtin ? a.kind == b.kind : a.customID == b.customID);
    }
};
