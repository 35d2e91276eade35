#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// A back-off n-gram language model estimated from example sentences, written in the ARPA text
// format that speech decoders read ("\data\", "\1-grams:" ... "\end\").
//
// Estimation is Witten-Bell with back-off: after a context h that was seen c(h) times with
// T(h) different next words, a seen word w gets c(h w) / (c(h) + T(h)); the remaining
// T(h) / (c(h) + T(h)) goes to the words never seen after h, in the proportions of the next
// lower order, scaled by h's back-off weight so that every context's probabilities add up to
// one. Unigrams are the relative frequencies of the words, counting the extra unigrams given
// with addUnigram(). The model suits small corpora (a few thousand short sentences) and leaves
// no word of its vocabulary at zero.
//
// Sentences are lists of words; "<s>" and "</s>" are added around each. Words are taken as
// given (the caller lower-cases them when the decoder expects that) and must not contain
// white space.
class ArpaLanguageModel final {
public:
    static inline const QString sentenceStart = QStringLiteral("<s>");
    static inline const QString sentenceEnd = QStringLiteral("</s>");

    // `order` is clamped to 1...5.
    explicit ArpaLanguageModel(int order = 3);

    int order() const { return m_order; }
    // Adds one sentence; an empty one, or one with an empty word or a word holding white
    // space, is ignored.
    void addSentence(const QStringList& words);
    int sentenceCount() const { return m_sentences; }
    // The number of words in the sentences added so far, "</s>" included.
    double wordCount() const;
    // Adds `word` with `count` (above 0) to the unigrams only, as a word that may follow
    // anything without being tied to any context: general words beside the sentences' own.
    void addUnigram(const QString& word, double count);

    // The words of the sentences, sorted; without "<s>" and "</s>".
    QStringList vocabulary() const;

    // log10 P(word | context) by the model's back-off rule. Only the last order-1 words of
    // `context` count; "<s>" may start it. A word outside the vocabulary gives -99.
    double logProbability(const QStringList& context, const QString& word) const;

    // The model in ARPA text: counts, then each order's n-grams sorted, with their log10
    // probability and, below the highest order, their log10 back-off weight.
    QByteArray arpaText() const;

private:
    struct Entry {
        double count = 0;
        double logProbability = 0;
        double logBackoff = 0;
        bool hasBackoff = false;
    };
    using Table = QHash<QStringList, Entry>;

    void estimate() const;
    double backedOff(QStringList context, const QString& word) const;

    int m_order;
    int m_sentences = 0;
    qsizetype m_words = 0;
    // m_tables[k] holds the (k+1)-grams.
    mutable std::vector<Table> m_tables;
    mutable bool m_estimated = false;
};
