#include "Services/CommandSearchEngine.h"

#include "Models/SemanticVocabulary.h"
#include "Services/CommandDescriptionService.h"
#include "Services/CommandRecipeService.h"
#include "Services/GraphemeString.h"
#include "Services/SearchText.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCommandSearchEngine, "Quillora.CommandSearchEngine")

namespace {

// Scoring. A related term counts 0.6 of a direct one; the first related term that names the
// command scores 8.0 x 0.6, every later one of the same entry only 0.6 x 3.0 (the double
// product, 1.7999999999999998, not 1.8).
constexpr double prefixScore = 1.5;
constexpr double nameExpansionBase = 8.0;
constexpr double expansionFactor = 0.6;
constexpr double repeatedNameExpansion = expansionFactor * 3.0;
constexpr double exactNameBonus = 10.0;
constexpr double otherPlatformFactor = 0.5;
constexpr double unmatchedNameWordPenalty = 0.15;
constexpr double maxUnmatchedNamePenalty = 1.0;
constexpr double fullPhraseBonus = 6.0;
constexpr double partialPhraseBonus = 4.0;
constexpr double expandedTermInNameThreshold = 3.0;
constexpr double prefixNameThreshold = 1.5;

// Index weights by where a term comes from.
constexpr double nameWeight = 3.0;
constexpr double intentWeight = 2.5;
constexpr double keywordWeight = 2.0;
constexpr double descriptionWeight = 1.0;
constexpr double repetitionStep = 0.1;
constexpr int maxCountedAdditions = 4;

const char* const macOnlyCommandList[] = {
    "afplay", "airport", "bless", "caffeinate", "codesign", "csrutil", "defaults", "diskutil",
    "ditto", "dscacheutil", "dscl", "fs_usage", "hdiutil", "ioreg", "kextload", "kextstat",
    "launchctl", "mas", "mdfind", "mdls", "mdutil", "networksetup", "nvram", "open", "osascript",
    "pbcopy", "pbpaste", "plutil", "pmset", "qlmanage", "say", "screencapture", "scutil",
    "security", "sips", "softwareupdate", "spctl", "sw_vers", "system_profiler", "textutil",
    "tmutil", "vm_stat", "xcode-select", "xcodebuild", "xcrun",
};

// The words with which a request asks for each kind of harm that the knowledge files mark
// ("destructive"). A request that holds none of them is offered no entry of that kind.
struct ActionWords {
    const char* kind;
    std::initializer_list<const char*> words;
};

const ActionWords destructiveActionWords[] = {
    {"delete", {"delete", "deletes", "deleted", "deleting", "deletion", "remove", "removes", "removed", "removing", "removal", "rm",
                "rmdir", "erase", "erases", "erased", "erasing", "wipe", "wipes", "wiped", "wiping", "destroy", "destroying", "shred",
                "shredding", "purge", "purging", "uninstall", "uninstalling", "unlink", "trash", "clean", "cleaning", "cleanup",
                "clear", "clearing", "emptying", "drop", "dropping", "format", "formatting", "prune", "pruning"}},
    {"prune", {"prune", "pruning", "clean", "cleaning", "cleanup", "clear", "clearing", "purge", "purging", "reclaim",
               "reclaiming", "remove", "removing", "delete", "deleting", "wipe"}},
    {"vacuum", {"vacuum", "vacuuming", "shrink", "shrinking", "trim", "trimming", "rotate", "rotating", "clean", "cleaning",
                "cleanup", "clear", "clearing", "purge", "reduce", "reducing", "delete", "deleting", "remove", "removing"}},
    {"discard", {"discard", "discards", "discarding", "reset", "resetting", "revert", "reverting", "undo", "undoing", "drop",
                 "abandon", "restore", "restoring", "rollback", "uncommit", "lose", "losing", "wipe", "clean", "clear"}},
    {"kill", {"kill", "kills", "killing", "killed", "terminate", "terminating", "stop", "stopping", "quit", "end", "ending", "close",
              "closing", "sigkill", "murder"}},
};

// Phrases of more than one word, matched as whole words in the cleaned request.
const ActionWords destructiveActionPhrases[] = {
    {"delete", {"get rid", "free up"}},
    {"prune", {"get rid", "free up"}},
    {"vacuum", {"free up"}},
    {"discard", {"throw away", "get rid", "roll back", "start over"}},
    {"kill", {"free up", "force quit"}},
};

// A term of at least two characters that starts a word of the name.
bool startsNameWord(const IndexedCommand& entry, const QString& term, bool termHasTwoCharacters)
{
    if (!termHasTwoCharacters)
        return false;
    for (const QString& word : entry.nameTokens) {
        if (word.startsWith(term))
            return true;
    }
    return false;
}

struct Term {
    QString text;
    bool hasTwoCharacters = false;
};

Term makeTerm(const QString& text)
{
    return {text, GraphemeString::countOf(text) >= 2};
}

struct Hit {
    const IndexedCommand* entry = nullptr;
    double score = 0;
    SearchResult::SearchMatchType matchType = SearchResult::SearchMatchType::fuzzyDescription;
};

// The ranking order: higher score, then harmless entries, then recipes, then shorter names,
// then smaller names.
bool ranksBefore(const Hit& a, const Hit& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.entry->command.isDestructive() != b.entry->command.isDestructive())
        return !a.entry->command.isDestructive();
    if (a.entry->isRecipe != b.entry->isRecipe)
        return a.entry->isRecipe;
    if (a.entry->nameLength != b.entry->nameLength)
        return a.entry->nameLength < b.entry->nameLength;
    return SearchText::codePointLess(a.entry->nameCanonical, b.entry->nameCanonical);
}

} // namespace

CommandSearchEngine& CommandSearchEngine::shared()
{
    static CommandSearchEngine engine(CommandDescriptionService::shared(), CommandRecipeService::shared(),
                                      Resources::read(QStringLiteral("semantic_vocabulary"), QStringLiteral("json")));
    return engine;
}

CommandSearchEngine::CommandSearchEngine(const CommandDescriptionService& descriptions, const CommandRecipeService& recipes,
                                         const Resources::Contents& vocabularySource)
    : m_descriptionService(descriptions)
    , m_recipeService(recipes)
{
    loadVocabulary(vocabularySource);
}

const QSet<QString>& CommandSearchEngine::macOnlyCommands()
{
    static const QSet<QString> table = [] {
        QSet<QString> set;
        for (const char* name : macOnlyCommandList)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return table;
}

void CommandSearchEngine::loadVocabulary(const Resources::Contents& source)
{
    if (source.status == Resources::Status::Missing) {
        qCCritical(lcCommandSearchEngine, "Could not find semantic_vocabulary.json in bundle");
        return;
    }
    if (source.status == Resources::Status::Unreadable) {
        qCCritical(lcCommandSearchEngine, "Failed to load semantic_vocabulary.json: %s", qUtf8Printable(source.error));
        return;
    }
    auto decoded = SemanticVocabulary::decode(source.bytes);
    if (const QString* error = std::get_if<QString>(&decoded)) {
        qCCritical(lcCommandSearchEngine, "Failed to load semantic_vocabulary.json: %s", qUtf8Printable(*error));
        return;
    }
    const QHash<QString, QStringList> table = std::get<SemanticVocabulary>(std::move(decoded)).vocabulary;
    // Kept in canonical composition, like every text the search compares.
    for (auto it = table.begin(); it != table.end(); ++it) {
        QStringList related;
        related.reserve(it.value().size());
        for (const QString& term : it.value())
            related.append(SearchText::canonical(term));
        m_vocabulary.insert(SearchText::canonical(it.key()), related);
    }
    for (auto it = m_vocabulary.cbegin(); it != m_vocabulary.cend(); ++it) {
        if (it.key().contains(QLatin1Char(' ')))
            m_multiWordKeys.append(it.key());
    }
    std::sort(m_multiWordKeys.begin(), m_multiWordKeys.end(), SearchText::codePointLess);
    m_isLoaded = true;
    qCInfo(lcCommandSearchEngine, "Loaded semantic vocabulary with %ld entries", long(table.size()));
}

QList<SearchResult> CommandSearchEngine::search(const QString& query, int maxResults)
{
    QString text = query.trimmed();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (maxResults <= 0)
        return {};

    NormalizedSearchQuery normalized = cachedNormalizer().normalize(text);
    if (normalized.tokens.isEmpty())
        return {};
    const QSet<QString> asked = requestedActions(normalized);

    QList<Term> shared;
    for (const auto& [key, related] : vocabularyHits(normalized)) {
        if (key.contains(QLatin1Char(' '))) {
            for (const QString& term : related)
                shared.append(makeTerm(term));
        } else {
            for (SearchQueryToken& token : normalized.tokens) {
                if (token.text == key)
                    token.expansions = related;
            }
        }
    }

    struct PreparedToken {
        Term term;
        double weight = 1.0;
        QList<Term> expansions;  // the token's own, then the shared ones
    };
    QList<PreparedToken> tokens;
    tokens.reserve(normalized.tokens.size());
    for (const SearchQueryToken& token : std::as_const(normalized.tokens)) {
        PreparedToken prepared{makeTerm(token.text), token.weight, {}};
        for (const QString& expansion : token.expansions)
            prepared.expansions.append(makeTerm(expansion));
        prepared.expansions.append(shared);
        tokens.append(std::move(prepared));
    }
    const double tokenCount = double(tokens.size());

    QList<Hit> hits;
    QHash<QString, qsizetype> hitByName;
    for (const IndexedCommand& entry : cachedIndexedCommands()) {
        if (!offers(entry.command, asked))
            continue;
        int matched = 0;
        double sum = 0;
        double maxTokenScore = 0;
        int nameWordHits = 0;
        bool matchedByNameExpansion = false;

        for (const PreparedToken& token : std::as_const(tokens)) {
            const double w = token.weight;
            double direct = 0;
            if (const auto score = entry.termScores.constFind(token.term.text); score != entry.termScores.constEnd())
                direct = *score;
            else if (startsNameWord(entry, token.term.text, token.term.hasTwoCharacters))
                direct = prefixScore;
            const double d = direct > 0 ? direct * w : 0;

            double best = d;
            bool bestFromName = false;
            for (const Term& expansion : token.expansions) {
                double base = 0;
                bool isName = false;
                if (expansion.text == entry.nameLower) {
                    base = nameExpansionBase;
                    isName = true;
                } else if (const auto score = entry.termScores.constFind(expansion.text); score != entry.termScores.constEnd()) {
                    base = *score;
                } else if (startsNameWord(entry, expansion.text, expansion.hasTwoCharacters)) {
                    base = prefixScore;
                }
                const double candidate = base * expansionFactor * w;
                if (candidate > best) {
                    best = candidate;
                    bestFromName = isName;
                }
            }

            double tokenScore = best;
            if (bestFromName) {
                // Only the first term that reaches the command through its name gets the full
                // name score; the others count as a little more than a direct description hit.
                if (matchedByNameExpansion)
                    tokenScore = std::max(d, w * repeatedNameExpansion);
                matchedByNameExpansion = true;
            }
            if (tokenScore > 0) {
                ++matched;
                sum += tokenScore;
                maxTokenScore = std::max(maxTokenScore, tokenScore);
                if (entry.nameTokens.contains(token.term.text))
                    ++nameWordHits;
            }
        }
        if (matched == 0)
            continue;

        const double coverage = (double(matched) / tokenCount) * sum;
        const double total = coverage + phraseBonus(entry, normalized);
        if (total <= 0)
            continue;

        const bool isExactName = normalized.cleanedText == entry.nameLower;
        double score = 0;
        if (isExactName) {
            score = (entry.isMacOnly ? total * otherPlatformFactor : total) + exactNameBonus;
        } else if (!matchedByNameExpansion) {
            const double penalty = double(std::max<qsizetype>(entry.nameTokens.size() - nameWordHits, 0)) * unmatchedNameWordPenalty;
            score = total - (penalty > maxUnmatchedNamePenalty ? maxUnmatchedNamePenalty : penalty);
            if (entry.isMacOnly)
                score *= otherPlatformFactor;
        } else {
            score = entry.isMacOnly ? total * otherPlatformFactor : total;
        }
        if (score <= 0)
            continue;

        using Kind = SearchResult::SearchMatchType;
        Kind kind = Kind::expandedTermInDescription;
        if (entry.isRecipe)
            kind = Kind::recipe;
        else if (isExactName)
            kind = Kind::exactName;
        else if (maxTokenScore >= expandedTermInNameThreshold)
            kind = Kind::expandedTermInName;
        else if (maxTokenScore >= prefixNameThreshold)
            kind = Kind::prefixName;

        const Hit hit{&entry, score, kind};
        const auto existing = hitByName.constFind(entry.nameLower);
        if (existing == hitByName.constEnd()) {
            hitByName.insert(entry.nameLower, hits.size());
            hits.append(hit);
        } else if (ranksBefore(hit, hits[*existing])) {
            hits[*existing] = hit;
        }
    }

    std::stable_sort(hits.begin(), hits.end(), ranksBefore);
    QList<SearchResult> results;
    const qsizetype count = std::min<qsizetype>(hits.size(), maxResults);
    results.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        results.append(SearchResult{QUuid::createUuid(), hits[i].entry->command, hits[i].score, hits[i].matchType});
    return results;
}

QSet<QString> CommandSearchEngine::requestedActions(const NormalizedSearchQuery& normalized)
{
    QSet<QString> words;
    for (const QString& word : normalized.cleanedText.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.insert(word);
    // A repaired word ("rmeove" read as "remove") counts as the word it was read as.
    for (const SearchQueryToken& token : normalized.tokens)
        words.insert(token.text);
    QSet<QString> kinds;
    for (const ActionWords& action : destructiveActionWords) {
        for (const char* word : action.words) {
            if (words.contains(QLatin1String(word))) {
                kinds.insert(QLatin1String(action.kind));
                break;
            }
        }
    }
    // "empty" asks to delete as the request's first term ("empty the log file"), not as an
    // adjective ("find empty folders").
    if (!normalized.tokens.isEmpty() && normalized.tokens.front().text == QLatin1String("empty"))
        kinds.insert(QStringLiteral("delete"));
    for (const ActionWords& action : destructiveActionPhrases) {
        for (const char* phrase : action.words) {
            if (SearchText::containsWholeWords(normalized.cleanedText, QLatin1String(phrase))) {
                kinds.insert(QLatin1String(action.kind));
                break;
            }
        }
    }
    return kinds;
}

bool CommandSearchEngine::offers(const CommandDescription& command, const QSet<QString>& requestedActions)
{
    if (!command.isDestructive())
        return true;
    // A kind this engine has no words for is offered to any request for a destructive action.
    const bool known = std::any_of(std::begin(destructiveActionWords), std::end(destructiveActionWords),
                                   [&](const ActionWords& action) { return command.destructive == QLatin1String(action.kind); });
    return known ? requestedActions.contains(command.destructive) : !requestedActions.isEmpty();
}

double CommandSearchEngine::phraseBonus(const IndexedCommand& entry, const NormalizedSearchQuery& normalized)
{
    if (entry.intents.isEmpty())
        return 0;
    const QString& n = normalized.normalizedText;
    const QString& c = normalized.cleanedText;
    const bool severalTerms = normalized.tokens.size() >= 2;
    const auto overlaps = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && (SearchText::containsWholeWords(a, b) || SearchText::containsWholeWords(b, a));
    };

    double bonus = 0;
    for (const QString& intent : entry.intents) {
        if (intent == n || intent == c)
            return fullPhraseBonus;
        if (severalTerms && (overlaps(intent, n) || overlaps(intent, c)))
            bonus = partialPhraseBonus;
    }
    for (const QString& stripped : entry.strippedIntents) {
        if (stripped == n || (severalTerms && stripped.contains(QLatin1Char(' ')) && overlaps(stripped, n)))
            bonus = std::max(bonus, partialPhraseBonus);
    }
    return bonus;
}

QList<std::pair<QString, QStringList>> CommandSearchEngine::vocabularyHits(const NormalizedSearchQuery& normalized) const
{
    QList<std::pair<QString, QStringList>> hits;
    if (!m_isLoaded)
        return hits;
    QSet<QString> seen;
    for (const SearchQueryToken& token : normalized.tokens) {
        const auto entry = m_vocabulary.constFind(token.text);
        if (entry != m_vocabulary.constEnd() && !seen.contains(token.text)) {
            seen.insert(token.text);
            hits.append({token.text, *entry});
        }
    }
    for (const QString& key : m_multiWordKeys) {
        if (key.isEmpty() || seen.contains(key))
            continue;
        if (SearchText::containsWholeWords(normalized.cleanedText, key) || SearchText::containsWholeWords(normalized.normalizedText, key)) {
            seen.insert(key);
            hits.append({key, m_vocabulary.value(key)});
        }
    }
    return hits;
}

const QList<IndexedCommand>& CommandSearchEngine::cachedIndexedCommands()
{
    if (m_indexedCommands)
        return *m_indexedCommands;

    QList<IndexedCommand> entries;
    const QList<CommandRecipe>& recipes = m_recipeService.recipes();
    const QList<CommandDescription>& commands = m_descriptionService.allCommands();
    entries.reserve(recipes.size() + commands.size());
    const QSet<QString>& stopwords = SearchQueryNormalizer::stopwords();
    for (const CommandRecipe& recipe : recipes) {
        const CommandDescription command{recipe.command, recipe.title, std::nullopt, std::nullopt, std::nullopt, recipe.destructive};
        QStringList intents;
        QStringList stripped;
        intents.reserve(recipe.intents.size());
        for (const QString& intent : recipe.intents) {
            const QStringList words = SearchText::cleanedWords(SearchText::lowercased(intent));
            intents.append(words.join(QLatin1Char(' ')));
            QStringList kept;
            for (const QString& word : words) {
                if (!stopwords.contains(word))
                    kept.append(word);
            }
            const QString joined = kept.join(QLatin1Char(' '));
            if (!joined.isEmpty() && !stripped.contains(joined))
                stripped.append(joined);
        }
        std::sort(stripped.begin(), stripped.end(), SearchText::codePointLess);
        entries.append(index(command, true, intents, stripped, recipe.keywords));
    }
    for (const CommandDescription& command : commands)
        entries.append(index(command, false, {}, {}, {}));
    m_indexedCommands = std::move(entries);
    return *m_indexedCommands;
}

const SearchQueryNormalizer& CommandSearchEngine::cachedNormalizer()
{
    if (m_normalizer)
        return *m_normalizer;
    QSet<QString> words = SearchQueryNormalizer::commonWords();
    for (auto it = m_vocabulary.cbegin(); it != m_vocabulary.cend(); ++it) {
        for (const QString& part : it.key().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words.insert(part);
    }
    for (const IndexedCommand& entry : cachedIndexedCommands()) {
        for (const QString& word : entry.nameTokens)
            words.insert(word);
        for (auto it = entry.termScores.cbegin(); it != entry.termScores.cend(); ++it) {
            if (!it.key().contains(QLatin1Char(' ')) && GraphemeString::countOf(it.key()) >= 2)
                words.insert(it.key());
        }
    }
    m_normalizer.emplace(words);
    return *m_normalizer;
}

IndexedCommand CommandSearchEngine::index(const CommandDescription& command, bool isRecipe, const QStringList& intents,
                                          const QStringList& strippedIntents, const QStringList& keywords)
{
    IndexedCommand entry;
    entry.command = command;
    entry.nameLower = SearchText::canonical(SearchText::lowercased(command.name));
    entry.descLower = SearchText::canonical(SearchText::lowercased(command.description));
    entry.isRecipe = isRecipe;
    entry.intents = intents;
    entry.strippedIntents = strippedIntents;
    for (const QString& word : tokenize(strippingPlaceholders(entry.nameLower))) {
        if (GraphemeString::countOf(word) >= 2)
            entry.nameTokens.append(word);
    }

    QHash<QString, int> additions;
    const auto raise = [&entry](const QString& term, double weight) {
        double& score = entry.termScores[term];
        score = std::max(score, weight);
    };
    const auto add = [&](const QString& term, double weight) {
        // Single letters are never terms; single digits are.
        if (term.isEmpty() || SearchText::isSingleNonNumber(term))
            return;
        raise(term, weight);
        ++additions[term];
        for (const QString& base : stems(term))
            raise(base, weight);
    };

    for (const QString& word : std::as_const(entry.nameTokens))
        add(word, nameWeight);
    for (const QString& intent : intents) {
        for (const QString& word : intent.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            add(word, intentWeight);
    }
    for (const QString& keyword : keywords) {
        for (const QString& word : SearchText::cleanedWords(SearchText::lowercased(keyword)))
            add(word, keywordWeight);
    }
    for (const QString& word : tokenize(entry.descLower))
        add(word, descriptionWeight);
    raise(entry.nameLower, nameWeight);
    for (auto it = additions.cbegin(); it != additions.cend(); ++it) {
        if (it.value() > 1)
            entry.termScores[it.key()] += double(std::min(it.value(), maxCountedAdditions) - 1) * repetitionStep;
    }

    entry.isMacOnly = !isRecipe && macOnlyCommands().contains(entry.nameLower);
    entry.nameCanonical = SearchText::canonical(command.name);
    entry.nameLength = GraphemeString::countOf(entry.nameCanonical);
    return entry;
}

QStringList CommandSearchEngine::tokenize(const QString& text)
{
    return SearchText::cleanedWords(text);
}

QString CommandSearchEngine::strippingPlaceholders(const QString& text)
{
    QString result;
    result.reserve(text.size());
    int depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char('>')) {
            depth = std::max(depth - 1, 0);
        } else if (depth == 0) {
            result.append(c);
        }
    }
    return result;
}

QStringList CommandSearchEngine::stems(const QString& word)
{
    QStringList bases;
    for (const QLatin1String suffix : {QLatin1String("ing"), QLatin1String("ed"), QLatin1String("es"), QLatin1String("s")}) {
        if (!word.endsWith(suffix))
            continue;
        const QString base = word.chopped(suffix.size());
        if (GraphemeString::countOf(base) > 2)
            bases.append(base);
    }
    return bases;
}
