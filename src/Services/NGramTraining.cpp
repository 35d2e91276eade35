#include "Services/NGramTraining.h"

#include <algorithm>
#include <unordered_set>

namespace NGramTraining {

namespace {

constexpr double decayFactor = 0.95;
constexpr double pruneThreshold = 0.0001;
constexpr qint64 stringOverhead = 64;
constexpr qint64 valueSize = 8;
// One integer, one date and four table references.
constexpr qint64 modelRecordSize = 48;

qint64 utf8Length(QStringView text)
{
    qint64 length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

qint64 stringSize(QStringView text)
{
    return utf8Length(text) + stringOverhead;
}

// stringSize() without reading the characters: a UTF-16 unit never takes more than three
// bytes in UTF-8. Summing these bounds the estimate from above, and only a bound over the
// budget needs the exact estimate.
qint64 stringSizeBound(const QString& text)
{
    return 3 * static_cast<qint64>(text.size()) + stringOverhead;
}

void normalize(TrainedModel::Distribution& distribution)
{
    double total = 0.0;
    for (const auto& entry : distribution)
        total += entry.second;
    if (total > 0.0) {
        for (auto& entry : distribution)
            entry.second /= total;
    }
}

void normalize(TrainedModel::ProbabilityTable& table)
{
    for (auto& distribution : table)
        normalize(distribution);
}

void prune(TrainedModel::ProbabilityTable& table)
{
    for (auto outer = table.begin(); outer != table.end();) {
        std::erase_if(outer.value(), [](const auto& entry) { return entry.second <= pruneThreshold; });
        if (outer.value().empty())
            outer = table.erase(outer);
        else
            ++outer;
    }
}

void decay(TrainedModel::Distribution& distribution)
{
    for (auto& entry : distribution)
        entry.second *= decayFactor;
}

using DistributionSet = std::unordered_set<const TrainedModel::Distribution*>;

struct SettleSteps {
    // Decay the distributions not in `decayed` (those were decayed before learning).
    const DistributionSet* decayed = nullptr;
    bool prune = false;
};

// The passes that end a training step, fused into one walk over the table, since walking
// is what a pass over a large model costs: decay what was not decayed yet, prune, normalise.
// Returns an upper bound of the table's part of the estimate.
qint64 settle(TrainedModel::ProbabilityTable& table, const SettleSteps& steps)
{
    qint64 bound = 0;
    // Emptied keys are removed after the walk: erasing from a QHash while walking it can move
    // an already visited entry ahead of the walk, which would then be decayed twice.
    QStringList emptied;
    for (auto outer = table.begin(); outer != table.end(); ++outer) {
        TrainedModel::Distribution& distribution = outer.value();
        const double factor = steps.decayed && !steps.decayed->contains(&distribution) ? decayFactor : 1.0;
        double total = 0.0;
        qint64 distributionBound = 0;
        // Decay, prune, sum and measure in one walk of the nodes; divide in a second.
        for (auto entry = distribution.begin(); entry != distribution.end();) {
            entry->second *= factor;
            if (steps.prune && entry->second <= pruneThreshold) {
                entry = distribution.erase(entry);
                continue;
            }
            total += entry->second;
            distributionBound += stringSizeBound(entry->first) + valueSize;
            ++entry;
        }
        if (distribution.empty() && steps.prune) {
            emptied.append(outer.key());
            continue;
        }
        if (total > 0.0) {
            for (auto& entry : distribution)
                entry.second /= total;
        }
        bound += stringSizeBound(outer.key()) + distributionBound;
    }
    for (const QString& key : std::as_const(emptied))
        table.remove(key);
    return bound;
}

// Adds the distributions learned in `learned` into `table`: an existing distribution is
// decayed first and remembered in `decayed`, so that settle() does not decay it again.
void mergeDecayed(TrainedModel::ProbabilityTable& table, const TrainedModel::ProbabilityTable& learned, DistributionSet& decayed)
{
    for (auto source = learned.cbegin(); source != learned.cend(); ++source) {
        auto target = table.find(source.key());
        if (target == table.end())
            target = table.insert(source.key(), {});
        else
            decay(target.value());
        for (const auto& [token, weight] : source.value())
            target.value()[token] += weight;
    }
    // Inserting can move the distributions, so their addresses are taken once all are in.
    for (auto source = learned.cbegin(); source != learned.cend(); ++source)
        decayed.insert(&table.find(source.key()).value());
}

qint64 countsBound(const TrainedModel& model)
{
    qint64 bound = modelRecordSize;
    for (const TrainedModel::CountTable* table : {&model.unigramFrequencies, &model.commandFrequencies}) {
        for (auto entry = table->cbegin(); entry != table->cend(); ++entry)
            bound += stringSizeBound(entry.key()) + valueSize;
    }
    for (auto entry = model.tokenSpellings.cbegin(); entry != model.tokenSpellings.cend(); ++entry)
        bound += stringSizeBound(entry.key()) + stringSizeBound(entry.value());
    return bound;
}

// enforceMemoryBudget() for a model whose estimate is at most `bound`.
void enforceMemoryBudgetWithin(TrainedModel& model, qint64 bound)
{
    if (bound > memoryBudget)
        NGramTraining::enforceMemoryBudget(model);
}

qint64 tableSize(const TrainedModel::ProbabilityTable& table)
{
    qint64 size = 0;
    for (auto outer = table.cbegin(); outer != table.cend(); ++outer) {
        size += stringSize(outer.key());
        for (const auto& entry : outer.value())
            size += stringSize(entry.first) + valueSize;
    }
    return size;
}

qint64 tableSize(const TrainedModel::CountTable& table)
{
    qint64 size = 0;
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry)
        size += stringSize(entry.key()) + valueSize;
    return size;
}

// Keeps the inner entries whose token is in `vocabulary`, and the keys that `keepKey` accepts
// and that keep at least one inner entry.
template <typename KeepKey>
void restrictToVocabulary(TrainedModel::ProbabilityTable& table, const QSet<QString>& vocabulary, KeepKey keepKey)
{
    for (auto outer = table.begin(); outer != table.end();) {
        if (keepKey(outer.key())) {
            std::erase_if(outer.value(), [&](const auto& entry) { return !vocabulary.contains(entry.first); });
            if (!outer.value().empty()) {
                ++outer;
                continue;
            }
        }
        outer = table.erase(outer);
    }
}

void keepSpellingsOfKnownTokens(TrainedModel& model)
{
    model.tokenSpellings.removeIf([&](const auto& entry) { return !model.unigramFrequencies.contains(entry.key()); });
}


} // namespace

double recencyWeight(qsizetype index, qsizetype count)
{
    return 1.0 + 2.0 * (1.0 - static_cast<double>(index) / static_cast<double>(count));
}

bool containsControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f);
    });
}

QStringList learnableTokens(const QStringList& tokens)
{
    const auto bad = std::find_if(tokens.begin(), tokens.end(), [](const QString& token) { return containsControlCharacter(token); });
    return bad == tokens.end() ? tokens : tokens.first(std::distance(tokens.begin(), bad));
}

bool isLearnable(const CommandEntry& entry)
{
    if (entry.tokens.isEmpty() || entry.rawCommand.startsWith(QLatin1Char(' ')))
        return false;
    return !containsControlCharacter(entry.tokens.front());
}

QString trigramKey(const QStringList& tokens)
{
    QString key;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            key.append(QLatin1Char(' '));
        key.append(tokens[i].toLower());
    }
    return key;
}

void accumulateTrigrams(const QStringList& lowerTokens, double weight, TrainedModel::ProbabilityTable& table)
{
    const qsizetype count = lowerTokens.size();
    if (count < 2)
        return;
    QString prefix = lowerTokens[0];
    for (qsizetype i = 0; i + 1 < count; ++i) {
        if (i > 0) {
            prefix.append(QLatin1Char(' '));
            prefix.append(lowerTokens[i]);
        }
        const QString& next = lowerTokens[i + 1];
        table[prefix][next] += weight;
        if (i >= 2)
            table[lowerTokens[i - 1] + QLatin1Char(' ') + lowerTokens[i]][next] += weight;
    }
}

namespace {

QStringList lowerCased(const QStringList& tokens)
{
    QStringList lower;
    lower.reserve(tokens.size());
    for (const QString& token : tokens)
        lower.append(token.toLower());
    return lower;
}

// The probability part of learning one entry, into the given tables.
void learnProbabilities(TrainedModel::ProbabilityTable& contexts, TrainedModel::ProbabilityTable& directories, const CommandEntry& entry,
                        const QStringList& lower, double weight)
{
    accumulateTrigrams(lower, weight, contexts);
    if (entry.directory.isEmpty())
        return;
    const QString& command = lower[0];
    directories[entry.directory + QLatin1String("|*")][command] += weight;
    if (lower.size() >= 2) {
        auto& words = directories[entry.directory + QLatin1Char('|') + command];
        for (qsizetype i = 1; i < lower.size(); ++i)
            words[lower[i]] += weight;
    }
}

// The counts and spellings part of learning one entry (its learnable `tokens`).
void learnCounts(TrainedModel& model, const QStringList& tokens, const QStringList& lower, double weight, QSet<QString>& spelled)
{
    const auto countWeight = static_cast<qint64>(weight);
    for (const QString& token : lower)
        model.unigramFrequencies[token] += countWeight;
    model.commandFrequencies[lower[0]] += countWeight;

    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QString& token = lower[i];
        if (spelled.contains(token))
            continue;
        spelled.insert(token);
        if (tokens[i] != token)
            model.tokenSpellings.insert(token, tokens[i]);
        else
            model.tokenSpellings.remove(token);
    }
}

} // namespace

void learn(TrainedModel& model, const CommandEntry& entry, double weight, QSet<QString>& spelled)
{
    const QStringList tokens = learnableTokens(entry.tokens);
    if (tokens.isEmpty())
        return;
    const QStringList lower = lowerCased(tokens);
    learnCounts(model, tokens, lower, weight, spelled);
    learnProbabilities(model.trigramProbabilities, model.cwdContextIndex, entry, lower, weight);
}

void normalizeProbabilities(TrainedModel& model)
{
    normalize(model.trigramProbabilities);
    normalize(model.cwdContextIndex);
}

void pruneDecayedEntries(TrainedModel& model)
{
    model.unigramFrequencies.removeIf([](const auto& entry) { return entry.value() <= 0; });
    model.commandFrequencies.removeIf([](const auto& entry) { return entry.value() <= 0; });
    prune(model.trigramProbabilities);
    prune(model.cwdContextIndex);
    keepSpellingsOfKnownTokens(model);
}

qint64 estimatedMemoryUsage(const TrainedModel& model)
{
    qint64 size = modelRecordSize;
    size += tableSize(model.trigramProbabilities);
    size += tableSize(model.cwdContextIndex);
    size += tableSize(model.unigramFrequencies);
    size += tableSize(model.commandFrequencies);
    for (auto entry = model.tokenSpellings.cbegin(); entry != model.tokenSpellings.cend(); ++entry)
        size += stringSize(entry.key()) + stringSize(entry.value());
    return size;
}

QSet<QString> prunedKeys(const TrainedModel::CountTable& counts)
{
    std::vector<std::pair<qint64, const QString*>> entries;
    entries.reserve(counts.size());
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry)
        entries.emplace_back(entry.value(), &entry.key());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return *a.second < *b.second;
    });
    const auto total = static_cast<qsizetype>(entries.size());
    const qsizetype kept = total < 2002 ? std::min<qsizetype>(1000, total) : total / 2;
    QSet<QString> keys;
    keys.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i)
        keys.insert(*entries[static_cast<size_t>(i)].second);
    return keys;
}

bool enforceMemoryBudget(TrainedModel& model)
{
    if (estimatedMemoryUsage(model) <= memoryBudget)
        return false;

    const QSet<QString> commands = prunedKeys(model.commandFrequencies);
    model.commandFrequencies.removeIf([&](const auto& entry) { return !commands.contains(entry.key()); });
    const QSet<QString> tokens = prunedKeys(model.unigramFrequencies);
    model.unigramFrequencies.removeIf([&](const auto& entry) { return !tokens.contains(entry.key()); });
    QSet<QString> vocabulary = tokens;
    vocabulary.unite(commands);

    restrictToVocabulary(model.trigramProbabilities, vocabulary, [&](const QString& key) {
        const auto words = QStringView(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return !words.isEmpty() && vocabulary.contains(words.front().toString());
    });
    restrictToVocabulary(model.cwdContextIndex, vocabulary, [&](const QString& key) {
        const auto pieces = QStringView(key).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return false;
        return pieces.back() == QLatin1String("*") || vocabulary.contains(pieces.back().toString());
    });
    keepSpellingsOfKnownTokens(model);
    normalizeProbabilities(model);
    return true;
}

TrainedModel trainedModel(const std::vector<CommandEntry>& entries, const QDateTime& now)
{
    TrainedModel model = TrainedModel::untrained(now);
    std::vector<const CommandEntry*> sorted;
    sorted.reserve(entries.size());
    for (const CommandEntry& entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CommandEntry* a, const CommandEntry* b) { return a->timestamp > b->timestamp; });
    QSet<QString> spelled;
    // A command that is not learned keeps its place in the recency order: the weights of the
    // others do not depend on what was left out.
    const auto count = static_cast<qsizetype>(sorted.size());
    for (qsizetype i = 0; i < count; ++i) {
        const CommandEntry& entry = *sorted[static_cast<size_t>(i)];
        if (isLearnable(entry))
            learn(model, entry, recencyWeight(i, count), spelled);
    }
    // Normalise, and bound the estimate on the way.
    qint64 bound = countsBound(model);
    bound += settle(model.trigramProbabilities, {});
    bound += settle(model.cwdContextIndex, {});
    model.lastTrained = now;
    enforceMemoryBudgetWithin(model, bound);
    return model;
}

// Decay, learn, prune, normalise and the budget, in the effect of that order, in one walk of
// the model: the distributions that learning touches are decayed just before the new weights
// go in, all the others in the same walk that prunes and normalises them.
void trainIncrementally(TrainedModel& model, const std::vector<CommandEntry>& entries, const QDateTime& now)
{
    if (std::none_of(entries.begin(), entries.end(), isLearnable))
        return;

    TrainedModel::ProbabilityTable learnedContexts;
    TrainedModel::ProbabilityTable learnedDirectories;
    QSet<QString> spelled;
    // As in full training, a command that is not learned keeps its place in the order.
    const auto count = static_cast<qsizetype>(entries.size());
    for (qsizetype i = 0; i < count; ++i) {
        const CommandEntry& entry = entries[static_cast<size_t>(i)];
        if (!isLearnable(entry))
            continue;
        const QStringList tokens = learnableTokens(entry.tokens);
        const QStringList lower = lowerCased(tokens);
        const double weight = recencyWeight(i, count);
        learnCounts(model, tokens, lower, weight, spelled);
        learnProbabilities(learnedContexts, learnedDirectories, entry, lower, weight);
    }
    DistributionSet decayed;
    mergeDecayed(model.trigramProbabilities, learnedContexts, decayed);
    mergeDecayed(model.cwdContextIndex, learnedDirectories, decayed);

    model.unigramFrequencies.removeIf([](const auto& entry) { return entry.value() <= 0; });
    model.commandFrequencies.removeIf([](const auto& entry) { return entry.value() <= 0; });
    const SettleSteps steps{&decayed, true};
    qint64 bound = settle(model.trigramProbabilities, steps);
    bound += settle(model.cwdContextIndex, steps);
    keepSpellingsOfKnownTokens(model);
    bound += countsBound(model);
    model.lastTrained = now;
    enforceMemoryBudgetWithin(model, bound);
}

} // namespace NGramTraining
