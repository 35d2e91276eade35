#pragma once

#include "Models/TfidfVector.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

// A small term-frequency / inverse-document-frequency vectorizer over words and pairs of
// neighbouring words ("copy_files"). Fit it on a set of documents, then transform texts into
// vectors of weights. Confined to the main thread.
class TfidfVectorizer {
public:
    // (identifier, text)
    using Document = std::pair<QString, QString>;

    TfidfVectorizer();

    // The lower-cased words of `text` of more than one character that are not stopwords, in
    // order, repeats kept.
    QStringList tokenize(const QString& text) const;
    // The words of `text`, then each pair of neighbouring words joined by "_".
    QStringList terms(const QString& text) const;

    // Learns, for each term, how many of `documents` contain it.
    void fit(const QList<Document>& documents);
    // The vector of `text`: for each term, its frequency (count over the largest count) times
    // ln(documents / documents containing it), a term never seen in fitting counting as in
    // one document. Meaningful after fit().
    TfidfVector transform(const QString& documentId, const QString& text) const;
    // fit(), then transform() of each document in order.
    QList<TfidfVector> fitTransform(const QList<Document>& documents);

    const QSet<QString>& stopwords() const { return m_stopwords; }
    const QHash<QString, int>& documentFrequency() const { return m_documentFrequency; }
    int totalDocuments() const { return m_totalDocuments; }

private:
    static QHash<QString, double> computeTermFrequency(const QStringList& terms);

    QSet<QString> m_stopwords;
    QHash<QString, int> m_documentFrequency;
    int m_totalDocuments = 0;
};
