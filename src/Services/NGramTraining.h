#pragma once

#include "Models/CommandEntry.h"
#include "Models/TrainedModel.h"

#include <QSet>
#include <QStringList>

#include <vector>

// The training steps of the command prediction model, as functions over a TrainedModel value.
// They share nothing, so any number may run on any thread; NGramModel runs the incremental
// ones on its queue.
namespace NGramTraining {

// The estimate above which a training pass prunes the model: 100 MiB.
inline constexpr qint64 memoryBudget = 100 * 1024 * 1024;

// The recency weight of entry `index` of `count`: 3 for the first, falling linearly towards 1.
double recencyWeight(qsizetype index, qsizetype count);

// The tokens of a command that the model may learn: those before the first token that holds
// a control character (a literal tab, an escape, a line break). What follows such a token is
// left out rather than joined to what came before it, so every context stays one the user
// really typed.
QStringList learnableTokens(const QStringList& tokens);

// Whether a command may be learned at all: it has learnable tokens, and it was not typed with
// a leading blank (the shell habit for "keep this out of my history").
bool isLearnable(const CommandEntry& entry);

// True when `text` holds a C0 or C1 control character or DEL.
bool containsControlCharacter(QStringView text);

// The context key of a run of tokens: each lower-cased, joined by single blanks.
QString trigramKey(const QStringList& tokens);

// Adds the contexts of one line (already lower-cased tokens) with `weight`: each token after
// the first under the whole prefix before it, and tokens from the fourth on also under the
// two tokens before them.
void accumulateTrigrams(const QStringList& lowerTokens, double weight, TrainedModel::ProbabilityTable& table);

// Learns the learnable tokens of one entry with recency weight `weight`. `spelled` collects the tokens whose spelling
// this pass has already decided (the first occurrence in a pass wins).
void learn(TrainedModel& model, const CommandEntry& entry, double weight, QSet<QString>& spelled);

// Divides every inner value by its table's total, where the total is positive.
void normalizeProbabilities(TrainedModel& model);

// Drops counts that are not positive and inner entries at or below 0.0001, then keys whose
// inner table is left empty.
void pruneDecayedEntries(TrainedModel& model);

// A coarse byte estimate of the model: 64 bytes plus the UTF-8 length per string, 8 per value.
qint64 estimatedMemoryUsage(const TrainedModel& model);

// The keys of the most frequent entries: the larger of 1000 and half of them; equal counts
// are decided by ascending key.
QSet<QString> prunedKeys(const TrainedModel::CountTable& counts);

// When the estimate exceeds memoryBudget, keeps the most frequent command names and tokens and
// the contexts that still fit that vocabulary, then normalises again. Returns whether it
// pruned.
bool enforceMemoryBudget(TrainedModel& model);

// Builds a model from scratch: entries sorted newest first (stably), learned with their
// recency weights, normalised, stamped `now`, held to the memory budget.
TrainedModel trainedModel(const std::vector<CommandEntry>& entries, const QDateTime& now);

// Learns entries into an existing model: decay every probability by 0.95, learn the entries
// in the order given, prune, normalise, stamp `now`, hold to the memory budget. Nothing
// changes when no entry is learnable.
void trainIncrementally(TrainedModel& model, const std::vector<CommandEntry>& entries, const QDateTime& now);

} // namespace NGramTraining
