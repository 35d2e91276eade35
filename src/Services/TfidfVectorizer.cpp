#include "Services/TfidfVectorizer.h"

#include "Services/GraphemeString.h"
#include "Services/SearchText.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcTfidfVectorizer, "Quillora.TfidfVectorizer")

namespace {

const char* const stopwordList[] = {
    "the", "a", "an", "and", "or", "but", "in", "on", "at", "to", "for", "of", "with", "by",
    "from", "as", "is", "was", "are", "be", "been", "have", "has", "had", "do", "does", "did",
    "will", "would", "could", "should", "may", "might", "can", "this", "that", "these", "those",
};

const QSet<QString>& sharedStopwords()
{
    static const QSet<QString> table = [] {
        QSet<QString> set;
        for (const char* word : stopwordList)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return table;
}

} // namespace

TfidfVectorizer::TfidfVectorizer()
    : m_stopwords(sharedStopwords())
{
}

QStringList TfidfVectorizer::tokenize(const QString& text) const
{
    QStringList tokens;
    for (const QString& word : SearchText::cleanedWords(SearchText::lowercased(text))) {
        if (GraphemeString::countOf(word) > 1 && !m_stopwords.contains(word))
            tokens.append(word);
    }
    return tokens;
}

QStringList TfidfVectorizer::terms(const QString& text) const
{
    QStringList result = tokenize(text);
    const qsizetype words = result.size();
    for (qsizetype i = 0; i + 1 < words; ++i)
        result.append(result[i] + QLatin1Char('_') + result[i + 1]);
    return result;
}

void TfidfVectorizer::fit(const QList<Document>& documents)
{
    m_documentFrequency.clear();
    m_totalDocuments = int(documents.size());
    for (const Document& document : documents) {
        const QStringList all = terms(document.second);
        const QSet<QString> distinct(all.begin(), all.end());
        for (const QString& term : distinct)
            ++m_documentFrequency[term];
    }
    qCInfo(lcTfidfVectorizer, "Fitted TF-IDF on %ld documents with %ld unique terms", long(m_totalDocuments),
           long(m_documentFrequency.size()));
}

QHash<QString, double> TfidfVectorizer::computeTermFrequency(const QStringList& terms)
{
    QHash<QString, int> counts;
    int largest = 0;
    for (const QString& term : terms)
        largest = std::max(largest, ++counts[term]);
    const double divisor = largest > 0 ? double(largest) : 1.0;
    QHash<QString, double> frequency;
    frequency.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        frequency.insert(it.key(), double(it.value()) / divisor);
    return frequency;
}

TfidfVector TfidfVectorizer::transform(const QString& documentId, const QString& text) const
{
    const QHash<QString, double> frequency = computeTermFrequency(terms(text));
    QHash<QString, double> weights;
    weights.reserve(frequency.size());
    for (auto it = frequency.cbegin(); it != frequency.cend(); ++it) {
        const int containing = m_documentFrequency.value(it.key(), 1);
        weights.insert(it.key(), it.value() * std::log(double(m_totalDocuments) / double(containing)));
    }
    return TfidfVector(documentId, weights);
}

QList<TfidfVector> TfidfVectorizer::fitTransform(const QList<Document>& documents)
{
    fit(documents);
    QList<TfidfVector> vectors;
    vectors.reserve(documents.size());
    for (const Document& document : documents)
        vectors.append(transform(document.first, document.second));
    return vectors;
}
