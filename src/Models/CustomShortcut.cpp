#include "Models/CustomShortcut.h"

QJsonObject CustomShortcut::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("command"), command}};
    if (chord)
        object.insert(QStringLiteral("chord"), chord->toJson());
    return object;
}

std::optional<CustomShortcut> CustomShortcut::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue command = object.value(QStringLiteral("command"));
    if (!id.isString() || !name.isString() || !command.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull())
        return std::nullopt;
    CustomShortcut shortcut{uuid, name.toString(), command.toString(), std::nullopt};
    const QJsonValue chord = object.value(QStringLiteral("chord"));
    if (!chord.isUndefined() && !chord.isNull()) {
        shortcut.chord = ShortcutChord::fromJson(chord);
        if (!shortcut.chord)
            return std::nullopt;
    }
    return shortcut;
}
