#pragma once

#include "Models/IndexedCommand.h"
#include "Models/SearchResult.h"
#include "Platform/Resources.h"
#include "Services/NormalizedSearchQuery.h"
#include "Services/SearchQueryNormalizer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class CommandDescriptionService;
class CommandRecipeService;

// Answers a "#" request in plain words ("# how do i rmeove a folder") with ranked commands.
//
// The request is normalized into weighted terms (SearchQueryNormalizer), widened with the
// related terms of the shipped vocabulary ("semantic_vocabulary.json"), and every entry of an
// index of the shipped recipes and command descriptions is scored against it; the best
// entries come back first. An entry that the knowledge files mark as destructive (it deletes,
// discards, kills, prunes or vacuums) is offered only for a request that asks for that kind of
// action, and ranks after a harmless entry of the same score. Everything is local and
// synchronous.
//
// The vocabulary is read when the engine is created; the index and the normalizer are built on
// the first search from what the description and recipe services hold then, and are kept for
// the engine's life. Confined to the main thread.
class CommandSearchEngine {
public:
    // The process-wide engine, on the shared description and recipe services and the shipped
    // vocabulary.
    static CommandSearchEngine& shared();

    // `vocabularySource` is the result of looking up "semantic_vocabulary.json" among the
    // resources. The services must outlive the engine.
    CommandSearchEngine(const CommandDescriptionService& descriptions, const CommandRecipeService& recipes,
                        const Resources::Contents& vocabularySource);

    CommandSearchEngine(const CommandSearchEngine&) = delete;
    CommandSearchEngine& operator=(const CommandSearchEngine&) = delete;

    // At most `maxResults` hits for `query` (with or without its leading "#"), best first.
    // A request without usable words, or a `maxResults` of 0 or less, finds nothing.
    QList<SearchResult> search(const QString& query, int maxResults);

    // The vocabulary: term (one or more lower-case words) to related terms.
    const QHash<QString, QStringList>& vocabulary() const { return m_vocabulary; }
    // The vocabulary keys that hold a space, ascending.
    const QStringList& multiWordKeys() const { return m_multiWordKeys; }
    // True once the vocabulary file was read.
    bool isLoaded() const { return m_isLoaded; }

    // The index, recipes first and then commands, each in file order; built on first use.
    const QList<IndexedCommand>& cachedIndexedCommands();
    // The normalizer over the common words, the vocabulary's words and the index's words;
    // built on first use.
    const SearchQueryNormalizer& cachedNormalizer();

    // One index entry. `intents` are already cleaned; `keywords` are as written.
    static IndexedCommand index(const CommandDescription& command, bool isRecipe, const QStringList& intents,
                                const QStringList& strippedIntents, const QStringList& keywords);
    // Alphanumeric cleaning without lower-casing.
    static QStringList tokenize(const QString& text);
    // `text` without the parts in angle brackets: "git checkout <branch>" gives "git checkout ".
    static QString strippingPlaceholders(const QString& text);
    // Every base form of `word` without one of "ing", "ed", "es", "s" that keeps more than 2
    // characters, in that suffix order: "processes" gives "process" and "processe".
    static QStringList stems(const QString& word);
    // Commands that exist only on macOS: a hit on one of them is halved in rank, since it will
    // not run here.
    static const QSet<QString>& macOnlyCommands();

    // The kinds of harm ("delete", "discard", "kill", "prune", "vacuum") that the request asks
    // for in its words: "kill the process on port 8080" asks for "kill", "how much free disk
    // space" for none.
    static QSet<QString> requestedActions(const NormalizedSearchQuery& normalized);
    // Whether a hit on `command` may be offered for a request that asks for these kinds of
    // harm: always for a harmless command, else only when its kind was asked for.
    static bool offers(const CommandDescription& command, const QSet<QString>& requestedActions);

    // The bonus of a recipe whose phrasings match the request: 6.0 for an intent equal to it,
    // 4.0 for one that contains it or is contained in it as whole words, else 0.
    static double phraseBonus(const IndexedCommand& entry, const NormalizedSearchQuery& normalized);

private:
    void loadVocabulary(const Resources::Contents& source);
    // The vocabulary entries that the request hits: those of its terms, then the multi-word
    // keys that it contains as whole words, each once.
    QList<std::pair<QString, QStringList>> vocabularyHits(const NormalizedSearchQuery& normalized) const;

    const CommandDescriptionService& m_descriptionService;
    const CommandRecipeService& m_recipeService;
    QHash<QString, QStringList> m_vocabulary;
    QStringList m_multiWordKeys;
    bool m_isLoaded = false;
    std::optional<QList<IndexedCommand>> m_indexedCommands;
    std::optional<SearchQueryNormalizer> m_normalizer;
};
