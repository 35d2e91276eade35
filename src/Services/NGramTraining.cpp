#include "Services/NGramTraining.h"

#include <algorithm>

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

void normalize(TrainedModel::ProbabilityTable& table)
{
    for (auto outer = table.begin(); outer != table.end(); ++outer) {
        double total = 0.0;
        for (const double value : std::as_const(outer.value()))
            total += value;
        if (total > 0.0) {
            for (double& value : outer.value())
                value /= total;
        }
    }
}

void prune(TrainedModel::ProbabilityTable& table)
{
    for (auto outer = table.begin(); outer != table.end();) {
        outer.value().removeIf([](const auto& entry) { return entry.value() <= pruneThreshold; });
        if (outer.value().isEmpty())
            outer = table.erase(outer);
        else
            ++outer;
    }
}

void decay(TrainedModel::ProbabilityTable& table)
{
    for (auto& inner : table) {
        for (double& value : inner)
            value *= decayFactor;
    }
}

qint64 tableSize(const TrainedModel::ProbabilityTable& table)
{
    qint64 size = 0;
    for (auto outer = table.cbegin(); outer != table.cend(); ++outer) {
        size += stringSize(outer.key());
        for (auto inner = outer.value().cbegin(); inner != outer.value().cend(); ++inner)
            size += stringSize(inner.key()) + valueSize;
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
            outer.value().removeIf([&](const auto& entry) { return !vocabulary.contains(entry.key()); });
            if (!outer.value().isEmpty()) {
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

std::vector<const CommandEntry*> learnableEntries(const std::vector<CommandEntry>& entries)
{
    std::vector<const CommandEntry*> result;
    result.reserve(entries.size());
    for (const CommandEntry& entry : entries) {
        if (isLearnable(entry))
            result.push_back(&entry);
    }
    return result;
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

bool isLearnable(const CommandEntry& entry)
{
    if (entry.tokens.isEmpty() || entry.rawCommand.startsWith(QLatin1Char(' ')))
        return false;
    return std::none_of(entry.tokens.begin(), entry.tokens.end(), [](const QString& token) { return containsControlCharacter(token); });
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

void learn(TrainedModel& model, const CommandEntry& entry, double weight, QSet<QString>& spelled)
{
    if (entry.tokens.isEmpty())
        return;
    QStringList lower;
    lower.reserve(entry.tokens.size());
    for (const QString& token : entry.tokens)
        lower.append(token.toLower());

    const auto countWeight = static_cast<qint64>(weight);
    for (const QString& token : std::as_const(lower))
        model.unigramFrequencies[token] += countWeight;
    model.commandFrequencies[lower[0]] += countWeight;

    accumulateTrigrams(lower, weight, model.trigramProbabilities);

    if (!entry.directory.isEmpty()) {
        const QString& command = lower[0];
        model.cwdContextIndex[entry.directory + QLatin1String("|*")][command] += weight;
        if (lower.size() >= 2) {
            auto& words = model.cwdContextIndex[entry.directory + QLatin1Char('|') + command];
            for (qsizetype i = 1; i < lower.size(); ++i)
                words[lower[i]] += weight;
        }
    }

    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QString& token = lower[i];
        if (spelled.contains(token))
            continue;
        spelled.insert(token);
        if (entry.tokens[i] != token)
            model.tokenSpellings.insert(token, entry.tokens[i]);
        else
            model.tokenSpellings.remove(token);
    }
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
    std::vector<const CommandEntry*> sorted = learnableEntries(entries);
    std::stable_sort(sorted.begin(), sorted.end(), [](const CommandEntry* a, const CommandEntry* b) { return a->timestamp > b->timestamp; });
    QSet<QString> spelled;
    const auto count = static_cast<qsizetype>(sorted.size());
    for (qsizetype i = 0; i < count; ++i)
        learn(model, *sorted[static_cast<size_t>(i)], recencyWeight(i, count), spelled);
    normalizeProbabilities(model);
    model.lastTrained = now;
    enforceMemoryBudget(model);
    return model;
}

void trainIncrementally(TrainedModel& model, const std::vector<CommandEntry>& entries, const QDateTime& now)
{
    const std::vector<const CommandEntry*> learnable = learnableEntries(entries);
    if (learnable.empty())
        return;
    decay(model.trigramProbabilities);
    decay(model.cwdContextIndex);
    QSet<QString> spelled;
    const auto count = static_cast<qsizetype>(learnable.size());
    for (qsizetype i = 0; i < count; ++i)
        learn(model, *learnable[static_cast<size_t>(i)], recencyWeight(i, count), spelled);
    pruneDecayedEntries(model);
    normalizeProbabilities(model);
    model.lastTrained = now;
    enforceMemoryBudget(model);
}

} // namespace NGramTraining
