#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <variant>

// The top level of "semantic_vocabulary.json": {"version": 1, "vocabulary": {"term": [...]}}.
// Each key is a lower-case request term of one word or of several words separated by single
// spaces; its value lists the related terms (usually command names) that a request holding
// the key should also look for.
struct SemanticVocabulary {
    qint64 version = 0;
    QHash<QString, QStringList> vocabulary;

    static std::variant<SemanticVocabulary, QString> decode(const QByteArray& json);
    QByteArray encode() const;
};
