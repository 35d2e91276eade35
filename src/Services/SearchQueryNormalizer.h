#pragma once

#include "Services/GraphemeString.h"
#include "Services/NormalizedSearchQuery.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Turns the plain words of a "#" request into weighted search terms.
//
// The words are lower-cased and cleaned; filler words are dropped; a word that is not known is
// mapped to a known base form ("processes" to "process"), repaired when it is one typing error
// away from a known word ("rmeove" to "remove", weight 0.8), or split into known words when it
// runs several together ("listfiles" to "list" and "files"). Words of fewer than 5 characters
// are never repaired or split.
//
// A normalizer is an immutable value, built once from the known words and safe to use from any
// thread.
class SearchQueryNormalizer {
public:
    struct Piece {
        QString text;
        double weight = 1.0;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    explicit SearchQueryNormalizer(const QSet<QString>& words);

    NormalizedSearchQuery normalize(const QString& query) const;

    // The known base form of `word` (without "ing", "ed", "es" or "s"), or the word itself.
    QString stemmed(const QString& word) const;
    // The best known word within one edit of `word`.
    std::optional<QString> closestWord(const QString& word) const;
    // A run-together word of 4 to 32 characters split into 2 to 4 known pieces, of which at
    // most one was repaired (weight 0.8).
    std::optional<QList<Piece>> segment(const QString& word) const;

    // One substitution, insertion, deletion or swap of two neighbouring characters (or none).
    static bool isWithinOneEdit(const QString& a, const QString& b);
    // Every character of `a` occurs in `b` in the same order.
    static bool isSubsequence(const QString& a, const QString& b);

    // The 46 filler words that are never search terms.
    static const QSet<QString>& stopwords();
    // The 730 everyday words of terminal requests, known to every search normalizer.
    static const QSet<QString>& commonWords();

    const QSet<QString>& words() const { return m_words; }
    // The known words grouped by their character count.
    QHash<int, QStringList> wordsByLength() const;

private:
    std::optional<QString> closestWord(const GraphemeString& word) const;
    bool isKnownPiece(const GraphemeString& word, int from, int to) const;

    QSet<QString> m_words;
    // The known words by character count, split into characters once for the repairs.
    QHash<int, QList<GraphemeString>> m_wordsByLength;
};
