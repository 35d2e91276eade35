#include "Services/NGramTraining.h"

#include "QtPrinters.h"
#include "Services/CommandHistoryParser.h"

#include <gtest/gtest.h>

namespace {

const QDateTime trainingTime(QDate(2026, 3, 1), QTime(9, 15), Qt::UTC);

CommandEntry entry(const QString& command, const QString& directory = {}, qint64 seconds = 1700000000)
{
    return CommandEntry{CommandHistoryParser::tokenize(command), command, directory, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)};
}

using Inner = TrainedModel::Distribution;

void expectTable(const Inner& actual, const Inner& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [token, probability] : expected) {
        const auto found = actual.find(token);
        ASSERT_NE(found, actual.end()) << token.toStdString();
        EXPECT_NEAR(found->second, probability, 1e-12) << token.toStdString();
    }
}

} // namespace

TEST(NGramTraining, LearnsOneCommandInEveryTable)
{
    const TrainedModel model = NGramTraining::trainedModel({entry(QStringLiteral("git commit -m fix"), QStringLiteral("/repo"))}, trainingTime);

    EXPECT_EQ(model.version, 2);
    EXPECT_EQ(model.lastTrained, trainingTime);
    EXPECT_EQ(model.unigramFrequencies, (TrainedModel::CountTable{{"git", 3}, {"commit", 3}, {"-m", 3}, {"fix", 3}}));
    EXPECT_EQ(model.commandFrequencies, (TrainedModel::CountTable{{"git", 3}}));
    EXPECT_EQ(model.trigramProbabilities.size(), 4);
    expectTable(model.trigramProbabilities.value("git"), {{"commit", 1.0}});
    expectTable(model.trigramProbabilities.value("git commit"), {{"-m", 1.0}});
    expectTable(model.trigramProbabilities.value("git commit -m"), {{"fix", 1.0}});
    expectTable(model.trigramProbabilities.value("commit -m"), {{"fix", 1.0}});
    EXPECT_EQ(model.cwdContextIndex.size(), 2);
    expectTable(model.cwdContextIndex.value("/repo|*"), {{"git", 1.0}});
    expectTable(model.cwdContextIndex.value("/repo|git"), {{"commit", 1.0 / 3}, {"-m", 1.0 / 3}, {"fix", 1.0 / 3}});
}

TEST(NGramTraining, FoldsLetterCaseIntoTheSameKeys)
{
    const TrainedModel model =
        NGramTraining::trainedModel({entry(QStringLiteral("Git Status")), entry(QStringLiteral("git status"))}, trainingTime);
    EXPECT_EQ(model.commandFrequencies.keys(), QStringList{"git"});
    EXPECT_EQ(model.trigramProbabilities.keys(), QStringList{"git"});
    expectTable(model.trigramProbabilities.value("git"), {{"status", 1.0}});
}

TEST(NGramTraining, WeightsNewestFirstAndKeepsInputOrderForEqualTimes)
{
    struct Case {
        qsizetype index;
        double weight;
    };
    for (const Case& c : {Case{0, 3.0}, Case{1, 2.5}, Case{2, 2.0}, Case{3, 1.5}})
        EXPECT_DOUBLE_EQ(NGramTraining::recencyWeight(c.index, 4), c.weight);

    // Given oldest first; "b" and "c" share a time and keep their order.
    const TrainedModel model = NGramTraining::trainedModel(
        {entry("d", {}, 100), entry("b", {}, 200), entry("c", {}, 200), entry("a", {}, 300)}, trainingTime);
    EXPECT_EQ(model.commandFrequencies, (TrainedModel::CountTable{{"a", 3}, {"b", 2}, {"c", 2}, {"d", 1}}));
}

// A command that is not learned (here one holding an escape sequence) still takes its place in
// the recency order, so the weights of the others stay what they were.
TEST(NGramTraining, CommandsLeftOutKeepTheirPlaceInTheRecencyOrder)
{
    const CommandEntry hidden = entry(QStringLiteral("git \x1b[2J"), {}, 300);
    const TrainedModel full = NGramTraining::trainedModel({entry("git d", {}, 100), entry("git c", {}, 200), hidden, entry("git a", {}, 400)},
                                                          trainingTime);
    expectTable(full.trigramProbabilities.value("git"), {{"a", 3.0 / 6.5}, {"c", 2.0 / 6.5}, {"d", 1.5 / 6.5}});

    TrainedModel incremental = TrainedModel::untrained(trainingTime);
    NGramTraining::trainIncrementally(incremental, {entry("git a"), hidden, entry("git c")}, trainingTime);
    const double c = 1.0 + 2.0 / 3.0;
    expectTable(incremental.trigramProbabilities.value("git"), {{"a", 3.0 / (3.0 + c)}, {"c", c / (3.0 + c)}});
}

TEST(NGramTraining, SingleTokenAddsCountsAndDirectoryButNoContext)
{
    const TrainedModel model = NGramTraining::trainedModel({entry("make", "/proj"), entry("htop")}, trainingTime);
    EXPECT_EQ(model.unigramFrequencies, (TrainedModel::CountTable{{"make", 3}, {"htop", 2}}));
    EXPECT_TRUE(model.trigramProbabilities.isEmpty());
    EXPECT_EQ(model.cwdContextIndex.keys(), QStringList{"/proj|*"});
}

TEST(NGramTraining, EmptyHistoryGivesAnUntrainedModel)
{
    EXPECT_EQ(NGramTraining::trainedModel({}, trainingTime), TrainedModel::untrained(trainingTime));
}

TEST(NGramTraining, IncrementalPassDecaysThenFavoursTheNewObservation)
{
    TrainedModel model = NGramTraining::trainedModel({entry("git status")}, trainingTime);
    const QDateTime later = trainingTime.addSecs(60);
    NGramTraining::trainIncrementally(model, {entry("git log", "/repo")}, later);

    expectTable(model.trigramProbabilities.value("git"), {{"status", 0.95 / 3.95}, {"log", 3.0 / 3.95}});
    EXPECT_EQ(model.commandFrequencies.value("git"), 6);
    EXPECT_EQ(model.lastTrained, later);
    expectTable(model.cwdContextIndex.value("/repo|git"), {{"log", 1.0}});
}

// The incremental pass walks the model once; it must come out as decay, learn, prune and
// normalise done one after the other.
TEST(NGramTraining, IncrementalPassEqualsTheStepsInOrder)
{
    std::vector<CommandEntry> history;
    const QStringList commands = {"git status", "git commit -m wip", "git push origin main", "make -j8", "make install",
                                  "ls -la src", "git commit -m \"second try\"", "docker run --rm -it alpine sh"};
    for (int i = 0; i < 60; ++i)
        history.push_back(entry(commands[i % commands.size()], i % 3 ? QStringLiteral("/repo") : QString(), 1700000000 + i));
    TrainedModel fused = NGramTraining::trainedModel(history, trainingTime);
    // Passes of rarely seen commands push old distributions under the pruning threshold.
    for (int i = 0; i < 120; ++i)
        NGramTraining::trainIncrementally(fused, {entry("git status")}, trainingTime);
    TrainedModel stepwise = fused;

    const std::vector<CommandEntry> next = {entry("git commit -m again", "/repo"), entry("make test", "/elsewhere"), entry("git log")};
    NGramTraining::trainIncrementally(fused, next, trainingTime);

    for (TrainedModel::ProbabilityTable* table : {&stepwise.trigramProbabilities, &stepwise.cwdContextIndex}) {
        for (auto& distribution : *table) {
            for (auto& value : distribution)
                value.second *= 0.95;
        }
    }
    QSet<QString> spelled;
    for (size_t i = 0; i < next.size(); ++i)
        NGramTraining::learn(stepwise, next[i], NGramTraining::recencyWeight(static_cast<qsizetype>(i), 3), spelled);
    NGramTraining::pruneDecayedEntries(stepwise);
    NGramTraining::normalizeProbabilities(stepwise);

    EXPECT_EQ(fused.unigramFrequencies, stepwise.unigramFrequencies);
    for (const auto& [fusedTable, stepTable] : {std::pair{&fused.trigramProbabilities, &stepwise.trigramProbabilities},
                                                std::pair{&fused.cwdContextIndex, &stepwise.cwdContextIndex}}) {
        ASSERT_EQ(QSet<QString>(fusedTable->keyBegin(), fusedTable->keyEnd()), QSet<QString>(stepTable->keyBegin(), stepTable->keyEnd()));
        for (auto it = stepTable->cbegin(); it != stepTable->cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            expectTable(fusedTable->value(it.key()), it.value());
        }
    }
}

TEST(NGramTraining, IncrementalPassPrunesOnlyWhatDecayedBelowTheThreshold)
{
    TrainedModel model = TrainedModel::untrained(trainingTime);
    // After the 0.95 decay: 0.0000950 is dropped, 0.0001045 stays.
    model.trigramProbabilities["ls"] = {{"-la", 0.7998955}, {"-l", 0.0001100}, {"-a", 0.0001}, {"-r", 0.2}};
    model.trigramProbabilities["gone"] = {{"x", 0.00005}};
    model.unigramFrequencies = {{"ls", 5}};
    NGramTraining::trainIncrementally(model, {entry("make")}, trainingTime);

    EXPECT_FALSE(model.trigramProbabilities.contains("gone"));
    const double total = 0.7998955 + 0.0001100 + 0.2;
    expectTable(model.trigramProbabilities.value("ls"), {{"-la", 0.7998955 / total}, {"-l", 0.0001100 / total}, {"-r", 0.2 / total}});
}

TEST(NGramTraining, NothingLearnableChangesNothing)
{
    TrainedModel model = NGramTraining::trainedModel({entry("git status")}, trainingTime);
    const TrainedModel before = model;
    const QDateTime later = trainingTime.addSecs(60);
    NGramTraining::trainIncrementally(model, {}, later);
    EXPECT_EQ(model, before);

    // Commands typed with a leading blank are never learned, nor one whose command name holds
    // a control character.
    NGramTraining::trainIncrementally(model, {entry(QStringLiteral("\x1b]0;x")), entry(QStringLiteral(" export TOKEN=1")),
                                              entry(QStringLiteral("a\u0085b c")), entry(QStringLiteral("   "))},
                                      later);
    EXPECT_EQ(model, before);
}

// A word holding a control character (a literal tab inside quotes, an escape, a line break)
// is never learned; the words before it are, and nothing after it is joined to them.
TEST(NGramTraining, LearnsTheWordsBeforeOneWithAControlCharacter)
{
    const std::vector<CommandEntry> entries{entry(QStringLiteral("cut -d'\t' -f2 data.tsv"), QStringLiteral("/data")),
                                            entry(QStringLiteral("printf '\x1b[2J' | less"))};
    TrainedModel full = NGramTraining::trainedModel(entries, trainingTime);
    TrainedModel incremental = TrainedModel::untrained(trainingTime);
    NGramTraining::trainIncrementally(incremental, entries, trainingTime);
    for (const TrainedModel* model : {&full, &incremental}) {
        EXPECT_EQ(model->commandFrequencies.keys().size(), 2);
        EXPECT_TRUE(model->commandFrequencies.contains("cut"));
        EXPECT_TRUE(model->commandFrequencies.contains("printf"));
        QStringList tokens = model->unigramFrequencies.keys();
        tokens.sort();
        EXPECT_EQ(tokens, (QStringList{"-d", "cut", "printf"}));
        EXPECT_EQ(model->trigramProbabilities.keys(), QStringList{"cut"});
        EXPECT_EQ(model->trigramProbabilities.value("cut"), (Inner{{"-d", 1.0}}));
        EXPECT_EQ(model->cwdContextIndex.value("/data|*"), (Inner{{"cut", 1.0}}));
        EXPECT_EQ(model->cwdContextIndex.value("/data|cut"), (Inner{{"-d", 1.0}}));
    }
}

TEST(NGramTraining, RemembersTheNewestSpellingOfEachToken)
{
    TrainedModel model = NGramTraining::trainedModel(
        {entry("vim makefile", {}, 100), entry("vim Makefile", {}, 200), entry("cat README.md", {}, 150)}, trainingTime);
    EXPECT_EQ(model.tokenSpellings, (QHash<QString, QString>{{"makefile", "Makefile"}, {"readme.md", "README.md"}}));

    NGramTraining::trainIncrementally(model, {entry("vim makefile")}, trainingTime);
    EXPECT_EQ(model.tokenSpellings, (QHash<QString, QString>{{"readme.md", "README.md"}}));
}

TEST(NGramTraining, PrunedKeysKeepTheLargerOfAThousandAndHalf)
{
    struct Case {
        int entries;
        int kept;
    };
    for (const Case& c : {Case{900, 900}, Case{1500, 1000}, Case{2001, 1000}, Case{2002, 1001}, Case{3000, 1500}}) {
        TrainedModel::CountTable counts;
        for (int i = 0; i < c.entries; ++i)
            counts.insert(QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')), 1);
        const QSet<QString> kept = NGramTraining::prunedKeys(counts);
        EXPECT_EQ(kept.size(), c.kept) << c.entries;
        // Equal counts: the alphabetically first keys win.
        EXPECT_TRUE(kept.contains(QStringLiteral("t%1").arg(c.kept - 1, 5, 10, QLatin1Char('0'))));
        EXPECT_FALSE(kept.contains(QStringLiteral("t%1").arg(c.kept, 5, 10, QLatin1Char('0'))));
    }

    TrainedModel::CountTable counts;
    for (int i = 0; i < 1500; ++i)
        counts.insert(QStringLiteral("a%1").arg(i), 1);
    counts.insert(QStringLiteral("zzz"), 2);
    EXPECT_TRUE(NGramTraining::prunedKeys(counts).contains(QStringLiteral("zzz")));
}

namespace {

// Fills the estimate of `model` up to exactly `target` bytes with cheap, shared strings.
void padEstimate(TrainedModel& model, qint64 target)
{
    // One long inner key shared by many contexts costs its length once per context, but its
    // memory only once.
    const QString shared(1'000'000, QLatin1Char('p'));
    qint64 estimate = NGramTraining::estimatedMemoryUsage(model);
    for (int i = 0; estimate + 1'000'200 < target - 2'000'000; ++i) {
        const QString key = QStringLiteral("pad %1").arg(i);
        model.trigramProbabilities.insert(key, Inner{{shared, 1.0}});
        estimate += key.size() + 64 + shared.size() + 64 + 8;
    }
    // A count entry costs its key's length plus 72.
    const qint64 missing = target - NGramTraining::estimatedMemoryUsage(model) - 72;
    ASSERT_GT(missing, 0);
    model.unigramFrequencies.insert(QString(missing, QLatin1Char('q')), 1);
    ASSERT_EQ(NGramTraining::estimatedMemoryUsage(model), target);
}

} // namespace

TEST(NGramTraining, MemoryBudgetStartsOneByteAboveOneHundredMebibytes)
{
    EXPECT_EQ(NGramTraining::memoryBudget, 104'857'600);
    for (const qint64 target : {NGramTraining::memoryBudget, NGramTraining::memoryBudget + 1}) {
        TrainedModel model = NGramTraining::trainedModel({entry("git status")}, trainingTime);
        padEstimate(model, target);
        const TrainedModel before = model;
        const bool pruned = NGramTraining::enforceMemoryBudget(model);
        EXPECT_EQ(pruned, target > NGramTraining::memoryBudget);
        EXPECT_EQ(model == before, !pruned);
    }
}

TEST(NGramTraining, MemoryBudgetKeepsContextsOfTheFrequentVocabulary)
{
    TrainedModel model = TrainedModel::untrained(trainingTime);
    // 2003 tokens: the 1001 most frequent are kept; "xyz" is the rarest.
    for (int i = 0; i < 2000; ++i)
        model.unigramFrequencies.insert(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')), i < 1000 ? 10 : 5);
    model.unigramFrequencies.insert("foo", 20);
    model.unigramFrequencies.insert("git", 20);
    model.unigramFrequencies.insert("xyz", 1);
    model.commandFrequencies = {{"git", 5}, {"xyz", 1}};
    model.trigramProbabilities["xyz foo"] = {{"foo", 1.0}};
    model.trigramProbabilities["git"] = {{"foo", 0.5}, {"xyz", 0.25}, {"t1999", 0.25}};
    model.cwdContextIndex["/d|*"] = {{"git", 0.5}, {"xyz", 0.5}};
    model.cwdContextIndex["/e|*"] = {{"t1999", 1.0}};
    model.cwdContextIndex["/d|git"] = {{"foo", 1.0}};
    model.cwdContextIndex["/d|t1999"] = {{"foo", 1.0}};
    padEstimate(model, NGramTraining::memoryBudget + 1);

    ASSERT_TRUE(NGramTraining::enforceMemoryBudget(model));
    // Commands: 2 entries, so both are kept; "xyz" stays in the vocabulary as a command name.
    EXPECT_EQ(model.commandFrequencies.size(), 2);
    EXPECT_FALSE(model.unigramFrequencies.contains("xyz"));
    EXPECT_FALSE(model.unigramFrequencies.contains("t1999"));
    EXPECT_TRUE(model.unigramFrequencies.contains("t0000"));
    EXPECT_TRUE(model.trigramProbabilities.contains("xyz foo"));
    expectTable(model.trigramProbabilities.value("git"), {{"foo", 0.5 / 0.75}, {"xyz", 0.25 / 0.75}});
    EXPECT_FALSE(model.trigramProbabilities.contains("pad 0"));
    expectTable(model.cwdContextIndex.value("/d|*"), {{"git", 0.5}, {"xyz", 0.5}});
    EXPECT_FALSE(model.cwdContextIndex.contains("/e|*"));
    EXPECT_TRUE(model.cwdContextIndex.contains("/d|git"));
    EXPECT_FALSE(model.cwdContextIndex.contains("/d|t1999"));
}

TEST(NGramTraining, MemoryBudgetDropsContextsOutsideTheVocabulary)
{
    TrainedModel model = TrainedModel::untrained(trainingTime);
    for (int i = 0; i < 2000; ++i)
        model.unigramFrequencies.insert(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')), 10);
    model.unigramFrequencies.insert("foo", 20);
    model.unigramFrequencies.insert("xyz", 1);
    model.commandFrequencies = {{"foo", 5}};
    model.trigramProbabilities["xyz foo"] = {{"foo", 1.0}};
    model.trigramProbabilities["foo xyz"] = {{"foo", 1.0}};
    padEstimate(model, NGramTraining::memoryBudget + 1);

    ASSERT_TRUE(NGramTraining::enforceMemoryBudget(model));
    EXPECT_EQ(model.trigramProbabilities.keys(), QStringList{"foo xyz"});
}
