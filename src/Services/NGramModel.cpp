#include "Services/NGramModel.h"

#include "Platform/Clock.h"
#include "Services/CommandHistoryParser.h"
#include "Services/NGramTraining.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace {

// The share of a directory match in the fallback and in command-name scores.
constexpr double directoryFallbackFactor = 0.8;
constexpr double directoryCommandFactor = 0.9;
constexpr int commandCandidatesPerSource = 4;

// True when the stored token, lower-cased, begins with the lower-cased `prefix`. Stored tokens
// are lower-case already; only a token that is not (from an edited file) is lower-cased here.
bool matchesPrefix(const QString& token, const QString& prefix)
{
    if (token.startsWith(prefix))
        return true;
    const bool hasUpper = std::any_of(token.begin(), token.end(), [](QChar c) { return c.unicode() >= 0x80 || c.isUpper(); });
    return hasUpper && token.toLower().startsWith(prefix);
}

struct Candidate {
    const QString* token;
    double probability;
};

// Steps shared by the context table and the directory fallback: filter by the partial word,
// order by probability and token, keep the best, and turn them into whole lines. Tokens in
// `excluded` (lower-cased) are left out.
std::vector<NGramPrediction> continuations(const TrainedModel& model, const TrainedModel::Distribution& table, const QStringList& context,
                                           const QString& partial, double scale, const QSet<QString>& excluded = {})
{
    std::vector<Candidate> candidates;
    for (const auto& [token, probability] : table) {
        if (matchesPrefix(token, partial) && !NGramTraining::containsControlCharacter(token) && !excluded.contains(token))
            candidates.push_back({&token, probability});
    }
    const auto byProbability = [](const Candidate& a, const Candidate& b) {
        if (a.probability != b.probability)
            return a.probability > b.probability;
        return *a.token < *b.token;
    };
    const size_t kept = std::min<size_t>(candidates.size(), NGramModel::maxPredictions);
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(), byProbability);

    const QString typed = context.join(QLatin1Char(' '));
    std::vector<NGramPrediction> result;
    result.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const double probability = scale * candidates[i].probability;
        const QString word = model.spelling(*candidates[i].token);
        result.push_back({QUuid::createUuid(), typed + QLatin1Char(' ') + word, probability, confidenceFor(probability), context, word});
    }
    return result;
}

template <typename Function>
void forEachEntry(const TrainedModel::Distribution& table, Function function)
{
    for (const auto& [name, value] : table)
        function(name, value);
}

template <typename Function>
void forEachEntry(const TrainedModel::CountTable& table, Function function)
{
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry)
        function(entry.key(), entry.value());
}

// The names that match `prefix` with their scores, the best `limit` of them, best first and
// equal scores by name.
template <typename Value, typename Table>
std::vector<std::pair<const QString*, Value>> bestMatches(const Table& table, const QString& prefix, int limit)
{
    std::vector<std::pair<const QString*, Value>> matches;
    forEachEntry(table, [&](const QString& name, Value value) {
        if (matchesPrefix(name, prefix) && !NGramTraining::containsControlCharacter(name))
            matches.emplace_back(&name, value);
    });
    const size_t kept = std::min<size_t>(matches.size(), static_cast<size_t>(limit));
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return *a.first < *b.first;
    });
    matches.resize(kept);
    return matches;
}

std::vector<NGramPrediction> commandNamePredictions(const TrainedModel& model, const QString& prefix, const QString& cwd)
{
    std::map<QString, double> scores;
    const auto raise = [&](const QString& name, double score) {
        auto [entry, inserted] = scores.try_emplace(name, score);
        if (!inserted)
            entry->second = std::max(entry->second, score);
    };

    if (!cwd.isEmpty()) {
        const auto directory = model.cwdContextIndex.constFind(cwd + QLatin1String("|*"));
        if (directory != model.cwdContextIndex.cend()) {
            const auto matches = bestMatches<double>(directory.value(), prefix, commandCandidatesPerSource);
            if (!matches.empty() && matches.front().second > 0.0) {
                const double best = matches.front().second;
                for (const auto& [name, probability] : matches)
                    raise(*name, directoryCommandFactor * probability / best);
            }
        }
    }

    qint64 reference = 1;
    if (!model.commandFrequencies.isEmpty()) {
        reference = std::numeric_limits<qint64>::min();
        for (const qint64 count : model.commandFrequencies)
            reference = std::max(reference, count);
    }
    for (const auto& [name, count] : bestMatches<qint64>(model.commandFrequencies, prefix, commandCandidatesPerSource))
        raise(*name, static_cast<double>(count) / static_cast<double>(reference));

    std::vector<std::pair<QString, double>> ordered(scores.begin(), scores.end());
    // The map is ordered by name, so a stable sort by score keeps names ascending among ties.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ordered.size() > NGramModel::maxPredictions)
        ordered.resize(NGramModel::maxPredictions);

    std::vector<NGramPrediction> result;
    result.reserve(ordered.size());
    for (const auto& [name, score] : ordered) {
        const QString shown = model.spelling(name);
        result.push_back({QUuid::createUuid(), shown, score, confidenceFor(score), QStringList{shown}, shown});
    }
    return result;
}

} // namespace

NGramModel::NGramModel(const Clock* clock)
    : m_clock(clock)
    , m_model(TrainedModel::untrained(now()))
    , m_queue(QStringLiteral("com.quillora.ngrammodel"))
{
}

NGramModel::~NGramModel()
{
    m_closing = true;
}

QDateTime NGramModel::now() const
{
    return m_clock ? m_clock->now() : Clock::system().now();
}

std::vector<NGramPrediction> NGramModel::predict(const QStringList& tokens, const QString& cwd)
{
    std::vector<NGramPrediction> result;
    m_queue.sync([&] { result = predictions(m_model, tokens, cwd); });
    return result;
}

void NGramModel::train(std::vector<CommandEntry> entries)
{
    m_queue.async([this, entries = std::move(entries)] {
        if (!m_closing)
            NGramTraining::trainIncrementally(m_model, entries, now());
    });
}

void NGramModel::trainExecutedCommand(const QString& command, const QString& directory)
{
    CommandEntry entry{CommandHistoryParser::tokenize(command), command, directory, now()};
    if (entry.tokens.isEmpty())
        return;
    train({std::move(entry)});
}

void NGramModel::loadModel(TrainedModel model)
{
    m_queue.sync([&] { m_model = std::move(model); });
}

TrainedModel NGramModel::snapshot()
{
    TrainedModel copy;
    m_queue.sync([&] { copy = m_model; });
    return copy;
}

TrainedModel NGramModel::trainedModel(const std::vector<CommandEntry>& entries, const Clock* clock)
{
    return NGramTraining::trainedModel(entries, clock ? clock->now() : Clock::system().now());
}

std::vector<NGramPrediction> NGramModel::predictions(const TrainedModel& model, const QStringList& tokens, const QString& cwd)
{
    if (tokens.isEmpty())
        return {};
    if (tokens.size() == 1)
        return commandNamePredictions(model, tokens.front().toLower(), cwd);

    const QStringList context = tokens.first(tokens.size() - 1);
    const QString partial = tokens.back().toLower();

    const auto lookup = [&](const QStringList& run) -> const TrainedModel::Distribution* {
        const auto found = model.trigramProbabilities.constFind(NGramTraining::trigramKey(run));
        return found == model.trigramProbabilities.cend() || found->empty() ? nullptr : &found.value();
    };
    const TrainedModel::Distribution* table = lookup(context);
    if (!table && context.size() >= 3)
        table = lookup(context.last(2));
    if (!table && context.size() >= 2)
        table = lookup(context.last(1));
    if (table) {
        auto result = continuations(model, *table, context, partial, 1.0);
        if (!result.empty())
            return result;
    }

    if (cwd.isEmpty())
        return {};
    const auto directory = model.cwdContextIndex.constFind(cwd + QLatin1Char('|') + tokens.front().toLower());
    if (directory == model.cwdContextIndex.cend())
        return {};
    // The directory's table is a bag of the words used after the command, positions not
    // kept: a word already on the line would only repeat it.
    QSet<QString> typed;
    for (const QString& token : context)
        typed.insert(token.toLower());
    return continuations(model, directory.value(), context, partial, directoryFallbackFactor, typed);
}
