#include "Models/CommandRecipesContainer.h"

#include "Models/JsonDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>

std::variant<CommandRecipesContainer, QString> CommandRecipesContainer::decode(const QByteArray& json)
{
    JsonDecoding::Decoder decoder;
    const QJsonObject top = decoder.topObject(json);
    CommandRecipesContainer container;
    container.version = decoder.integer(top, QStringLiteral("version"), {});
    const QJsonArray recipes = decoder.array(top, QStringLiteral("recipes"), {});
    container.recipes.reserve(recipes.size());
    for (qsizetype i = 0; i < recipes.size() && !decoder.failed(); ++i) {
        const QString place = JsonDecoding::element(QStringLiteral("recipes"), i);
        container.recipes.append(CommandRecipe::fromJson(decoder, decoder.object(recipes[i], place), place));
    }
    if (decoder.failed())
        return decoder.error();
    return container;
}

QByteArray CommandRecipesContainer::encode() const
{
    QJsonArray list;
    for (const CommandRecipe& recipe : recipes)
        list.append(recipe.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("recipes"), list}})
        .toJson(QJsonDocument::Compact);
}
