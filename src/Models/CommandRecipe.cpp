#include "Models/CommandRecipe.h"

#include "Models/JsonDecoding.h"

#include <QJsonArray>

CommandRecipe CommandRecipe::fromJson(JsonDecoding::Decoder& decoder, const QJsonObject& object, const QString& where)
{
    CommandRecipe recipe;
    recipe.command = decoder.string(object, QStringLiteral("command"), where);
    recipe.title = decoder.string(object, QStringLiteral("title"), where);
    recipe.intents = decoder.strings(object, QStringLiteral("intents"), where);
    recipe.keywords = decoder.strings(object, QStringLiteral("keywords"), where);
    recipe.destructive = decoder.optionalString(object, QStringLiteral("destructive"), where).value_or(QString());
    return recipe;
}

QJsonObject CommandRecipe::toJson() const
{
    QJsonObject object{{QStringLiteral("command"), command},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("intents"), QJsonArray::fromStringList(intents)},
                       {QStringLiteral("keywords"), QJsonArray::fromStringList(keywords)}};
    if (!destructive.isEmpty())
        object.insert(QStringLiteral("destructive"), destructive);
    return object;
}
