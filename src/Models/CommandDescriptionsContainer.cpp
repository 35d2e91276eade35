#include "Models/CommandDescriptionsContainer.h"

#include "Models/JsonDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>

std::variant<CommandDescriptionsContainer, QString> CommandDescriptionsContainer::decode(const QByteArray& json)
{
    JsonDecoding::Decoder decoder;
    const QJsonObject top = decoder.topObject(json);
    const QJsonArray commands = decoder.array(top, QStringLiteral("commands"), {});
    CommandDescriptionsContainer container;
    container.commands.reserve(commands.size());
    for (qsizetype i = 0; i < commands.size() && !decoder.failed(); ++i) {
        const QString place = JsonDecoding::element(QStringLiteral("commands"), i);
        container.commands.append(CommandDescription::fromJson(decoder, decoder.object(commands[i], place), place));
    }
    if (decoder.failed())
        return decoder.error();
    return container;
}

QByteArray CommandDescriptionsContainer::encode() const
{
    QJsonArray list;
    for (const CommandDescription& command : commands)
        list.append(command.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("commands"), list}}).toJson(QJsonDocument::Compact);
}
