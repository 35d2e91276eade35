/*
 * Converts the vocabulary table between its JSON text and a hash. Reading passes each step through
 * one shared decoder, whose failure state decides at the end between the filled table and an error
 * text.
 */
#include "Models/SemanticVocabulary.h"

#include "Models/JsonDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::variant<SemanticVocabulary, QString> SemanticVocabulary::decode(const QByteArray& json)
{
    JsonDecoding::Decoder decoder;
    const QJsonObject top = decoder.topObject(json);
    SemanticVocabulary result;
    result.version = decoder.integer(top, QStringLiteral("version"), {});
    // Tested only while nothing has failed yet, so an earlier error keeps its own message.
    if (!decoder.failed() && !top.contains(QStringLiteral("vocabulary")))
        decoder.fail(QStringLiteral("The key \"vocabulary\" is missing."));
    const QJsonObject table = decoder.object(top.value(QStringLiteral("vocabulary")), QStringLiteral("\"vocabulary\""));
    for (auto it = table.begin(); it != table.end() && !decoder.failed(); ++it) {
        const QStringList related = decoder.strings(it.value(), QStringLiteral("\"vocabulary\".\"%1\"").arg(it.key()));
        result.vocabulary.insert(it.key(), related);
    }
    // An entry that fails is still inserted above, but the partial table is dropped here and the
    // caller gets just the error.
    if (decoder.failed())
        return decoder.error();
    return result;
}

QByteArray SemanticVocabulary::encode() const
{
    QJsonObject table;
    for (auto it = vocabulary.begin(); it != vocabulary.end(); ++it)
        table.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("vocabulary"), table}})
        .toJson(QJsonDocument::Compact);
}
