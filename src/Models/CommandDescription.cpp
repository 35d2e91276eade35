#include "Models/CommandDescription.h"

#include "Models/JsonDecoding.h"

#include <QJsonArray>

CommandDescription CommandDescription::fromJson(JsonDecoding::Decoder& decoder, const QJsonObject& object, const QString& where)
{
    CommandDescription command;
    command.name = decoder.string(object, QStringLiteral("name"), where);
    command.description = decoder.string(object, QStringLiteral("description"), where);
    command.usage = decoder.optionalString(object, QStringLiteral("usage"), where);
    if (const auto options = decoder.optionalArray(object, QStringLiteral("options"), where)) {
        QList<CommandOption> list;
        list.reserve(options->size());
        for (qsizetype i = 0; i < options->size() && !decoder.failed(); ++i) {
            const QString place = JsonDecoding::element(where + QStringLiteral(".options"), i);
            const QJsonObject option = decoder.object(options->at(i), place);
            list.append(CommandOption{decoder.string(option, QStringLiteral("flag"), place),
                                      decoder.string(option, QStringLiteral("description"), place)});
        }
        command.options = list;
    }
    if (object.contains(QStringLiteral("examples")) && !object.value(QStringLiteral("examples")).isNull())
        command.examples = decoder.strings(object, QStringLiteral("examples"), where);
    command.destructive = decoder.optionalString(object, QStringLiteral("destructive"), where).value_or(QString());
    return command;
}

QJsonObject CommandDescription::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("description"), description}};
    if (usage)
        object.insert(QStringLiteral("usage"), *usage);
    if (options) {
        QJsonArray list;
        for (const CommandOption& option : *options)
            list.append(QJsonObject{{QStringLiteral("flag"), option.flag}, {QStringLiteral("description"), option.description}});
        object.insert(QStringLiteral("options"), list);
    }
    if (examples)
        object.insert(QStringLiteral("examples"), QJsonArray::fromStringList(*examples));
    if (!destructive.isEmpty())
        object.insert(QStringLiteral("destructive"), destructive);
    return object;
}
