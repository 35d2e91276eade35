/*
 * Counts word sequences up to a chosen length and turns the counts into a back-off language model,
 * readable as single probabilities or as ARPA text. addSentence() and addUnigram() only change
 * counts and mark the model stale; logProbability() and arpaText() call estimate() first, which
 * recomputes when needed. One table per sequence length holds the counts, log10 probabilities and
 * back-off weights. The const readers may therefore write to these tables after a change.
 */
#include "Platform/DictationModule/ArpaLanguageModel.h"

#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// What ARPA files write for "never": log10 of zero.
constexpr double logZero = -99.0;

bool usableWord(const QString& word)
{
    // ARPA text separates words by white space, so a word that contains some would read back as
    // several.
    if (word.isEmpty())
        return false;
    return std::none_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); });
}

QString formatted(double value)
{
    // log10 of zero is minus infinity, which the file cannot carry; it is written as -99.
    return QString::number(std::max(value, logZero), 'f', 6);
}

} // namespace

// The order is kept from 1 to 5, so m_tables[0] exists whatever the caller passes.
ArpaLanguageModel::ArpaLanguageModel(int order)
    : m_order(std::clamp(order, 1, 5))
    , m_tables(std::size_t(m_order))
{
}

void ArpaLanguageModel::addSentence(const QStringList& words)
{
    // One unusable word drops the whole sentence, since leaving it out would count neighbours that
    // never stood together.
    if (words.isEmpty() || !std::all_of(words.begin(), words.end(), usableWord))
        return;
    QStringList tokens;
    tokens.reserve(words.size() + 2);
    tokens.append(sentenceStart);
    tokens.append(words);
    tokens.append(sentenceEnd);
    // With order 2, "open file" becomes four tokens with its markers and adds four single words
    // and three pairs.
    for (int length = 1; length <= m_order; ++length) {
        for (qsizetype start = 0; start + length <= tokens.size(); ++start)
            ++m_tables[std::size_t(length - 1)][tokens.mid(start, length)].count;
    }
    ++m_sentences;
    // The extra one is the end marker, which is predicted like a word; the start marker is not
    // counted.
    m_words += words.size() + 1;
    m_estimated = false;
}

double ArpaLanguageModel::wordCount() const
{
    return double(m_words);
}

void ArpaLanguageModel::addUnigram(const QString& word, double count)
{
    // Written as !(count > 0) so that NaN is refused along with zero and negative counts.
    if (!usableWord(word) || word == sentenceStart || word == sentenceEnd || !(count > 0))
        return;
    // This weight enters the unigram frequencies but not wordCount(), which covers sentences only.
    m_tables[0][QStringList{word}].count += count;
    m_estimated = false;
}

QStringList ArpaLanguageModel::vocabulary() const
{
    QStringList words;
    for (auto it = m_tables[0].cbegin(); it != m_tables[0].cend(); ++it) {
        const QString& word = it.key().first();
        if (word != sentenceStart && word != sentenceEnd)
            words.append(word);
    }
    words.sort();
    return words;
}

void ArpaLanguageModel::estimate() const
{
    if (m_estimated)
        return;
    m_estimated = true;

    // Unigrams: relative frequencies; "<s>" only ever starts a sentence and is never predicted.
    Table& unigrams = m_tables[0];
    QList<QStringList> words = unigrams.keys();
    std::sort(words.begin(), words.end());
    double total = 0;
    for (const QStringList& word : std::as_const(words)) {
        if (word.first() != sentenceStart)
            total += unigrams[word].count;
    }
    // Weights from an earlier estimate are cleared; the pass for length 2 sets them again for
    // words that something follows.
    for (auto it = unigrams.begin(); it != unigrams.end(); ++it) {
        it->hasBackoff = false;
        it->logBackoff = 0;
        it->logProbability = it.key().first() == sentenceStart || total <= 0 ? logZero : std::log10(it->count / total);
    }

    // Shorter lengths come first, because backedOff() reads their finished probabilities while
    // this length is computed.
    for (int length = 2; length <= m_order; ++length) {
        Table& table = m_tables[std::size_t(length - 1)];
        Table& contexts = m_tables[std::size_t(length - 2)];
        // The words seen after each context, with how often; in sorted order, so that the sums
        // below, and with them the model, come out the same on every run.
        QMap<QStringList, QList<Table::iterator>> followers;
        for (auto it = table.begin(); it != table.end(); ++it)
            followers[it.key().first(length - 1)].append(it);
        for (QList<Table::iterator>& grams : followers)
            std::sort(grams.begin(), grams.end(),
                      [](const Table::iterator& a, const Table::iterator& b) { return a.key() < b.key(); });
        for (auto group = followers.cbegin(); group != followers.cend(); ++group) {
            const QStringList& context = group.key();
            double seen = 0;
            for (const Table::iterator& gram : group.value())
                seen += gram->count;
            const double types = double(group.value().size());
            // This is Witten-Bell smoothing: the more different words follow a context, the more
            // is kept for unseen ones. With followers counted 2 and 1, seen is 3 and types is 2,
            // so the words get 2/5 and 1/5 and 2/5 is left over.
            const double leftover = types / (seen + types);
            // The share the lower order gives the words already seen after this context.
            double lowerSeen = 0;
            for (const Table::iterator& gram : group.value())
                lowerSeen += std::pow(10.0, backedOff(context.mid(1), gram.key().last()));
            Entry& contextEntry = contexts[context];
            contextEntry.hasBackoff = true;
            // Also guards the division below, whose divisor would be zero or close to it.
            if (1.0 - lowerSeen < 1e-9) {
                // Every word already follows this context: no mass is left to hand down, so
                // the seen words share all of it.
                for (const Table::iterator& gram : group.value())
                    gram->logProbability = std::log10(gram->count / seen);
                contextEntry.logBackoff = logZero;
                continue;
            }
            for (const Table::iterator& gram : group.value())
                gram->logProbability = std::log10(gram->count / (seen + types));
            // Scales the lower order so that the unseen words together receive exactly the
            // leftover: 0.4 left over and lowerSeen 0.5 give a factor of 0.8.
            contextEntry.logBackoff = std::log10(leftover / (1.0 - lowerSeen));
        }
    }
}

double ArpaLanguageModel::backedOff(QStringList context, const QString& word) const
{
    // The oldest words go first, until the context and the word together fit the longest sequence
    // counted.
    while (context.size() >= m_order)
        context.removeFirst();
    if (context.isEmpty()) {
        const auto it = m_tables[0].constFind(QStringList{word});
        return it == m_tables[0].cend() ? logZero : it->logProbability;
    }
    // Index n holds sequences of n + 1 words, so this table has the context plus the word, and the
    // one before it has the context alone.
    const Table& table = m_tables[std::size_t(context.size())];
    const auto gram = table.constFind(context + QStringList{word});
    if (gram != table.cend())
        return gram->logProbability;
    const Table& contexts = m_tables[std::size_t(context.size() - 1)];
    const auto entry = contexts.constFind(context);
    // A context that was never followed by anything has no weight; 0 in log10 is a factor of 1, so
    // the shorter context answers unchanged.
    const double backoff = entry != contexts.cend() && entry->hasBackoff ? entry->logBackoff : 0.0;
    if (backoff <= logZero)
        return logZero;
    // Adding logs multiplies the factors. Each step drops one context word, so the recursion ends
    // at the single words.
    return backoff + backedOff(context.mid(1), word);
}

double ArpaLanguageModel::logProbability(const QStringList& context, const QString& word) const
{
    estimate();
    // An unknown word is settled here, before any back-off weight could be added to its -99.
    if (word == sentenceStart || !m_tables[0].contains(QStringList{word}))
        return logZero;
    return std::max(backedOff(context, word), logZero);
}

QByteArray ArpaLanguageModel::arpaText() const
{
    estimate();
    QByteArray text;
    QTextStream out(&text);
    out << "\\data\\\n";
    for (int length = 1; length <= m_order; ++length)
        out << "ngram " << length << '=' << m_tables[std::size_t(length - 1)].size() << '\n';
    for (int length = 1; length <= m_order; ++length) {
        const Table& table = m_tables[std::size_t(length - 1)];
        QList<QStringList> grams = table.keys();
        std::sort(grams.begin(), grams.end());
        out << "\n\\" << length << "-grams:\n";
        for (const QStringList& gram : std::as_const(grams)) {
            const Entry& entry = table[gram];
            out << formatted(entry.logProbability) << '\t' << gram.join(u' ');
            // Sequences of the highest order are never a context, so they have no back-off column.
            if (length < m_order)
                out << '\t' << formatted(entry.hasBackoff ? entry.logBackoff : 0.0);
            out << '\n';
        }
    }
    out << "\n\\end\\\n";
    // QTextStream buffers its output; without the flush the returned bytes could miss the end.
    out.flush();
    return text;
}
