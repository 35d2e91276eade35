/*
 * Converts a shortcut's kind to and from JSON by way of one name per type. Writing and reading
 * both take their names from typeName, so the two directions cannot drift apart.
 */
#include "Models/ShortcutKind.h"

namespace {

// The types fromJson can recognise. A new enum value must be added here as well as in typeName, or
// it would be written but read back as none.
constexpr ShortcutKind::Type allTypes[] = {
    ShortcutKind::Type::interrupt, ShortcutKind::Type::clearScreen, ShortcutKind::Type::eof,
    ShortcutKind::Type::deleteLine, ShortcutKind::Type::lineStart, ShortcutKind::Type::lineEnd,
    ShortcutKind::Type::deleteWord, ShortcutKind::Type::command,
};

} // namespace

QString ShortcutKind::typeName(Type type)
{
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

QJsonObject ShortcutKind::toJson() const
{
    QJsonObject object{{QStringLiteral("type"), typeName(type)}};
    // Only a command carries text, so any text left in another kind is not written; equality
    // ignores it too.
    if (type == Type::command)
        object.insert(QStringLiteral("value"), command);
    return object;
}

std::optional<ShortcutKind> ShortcutKind::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QStringLiteral("type"));
    if (!name.isString())
        return std::nullopt;
    for (Type type : allTypes) {
        if (typeName(type) != name.toString())
            continue;
        // Built-in kinds return before "value" is looked at, so a stray "value" of whatever type
        // does no harm to them.
        if (type != Type::command)
            return make(type);
        const QJsonValue text = object.value(QStringLiteral("value"));
        if (!text.isString())
            return std::nullopt;
        return makeCommand(text.toString());
    }
    return std::nullopt;
}
