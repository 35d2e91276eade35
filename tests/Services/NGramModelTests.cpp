#include "Services/NGramModel.h"

#include "QtPrinters.h"
#include "Platform/ManualClock.h"
#include "Services/CommandHistoryParser.h"

#include <gtest/gtest.h>

namespace {

CommandEntry entry(const QString& command, const QString& directory = {})
{
    return CommandEntry{CommandHistoryParser::tokenize(command), command, directory, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
}

// One model that answers every case below; each case uses its own words.
TrainedModel sampleModel()
{
    TrainedModel model = TrainedModel::untrained(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    model.commandFrequencies = {{"git", 10}, {"grep", 5}, {"go", 1}, {"kd", 2}, {"kb", 2}, {"ke", 2}, {"ka", 2}, {"kc", 2}};
    model.cwdContextIndex["/repo|*"] = {{"git", 0.5}, {"gradle", 0.5}};
    model.cwdContextIndex["/proj|make"] = {{"install", 0.5}, {"test", 0.5}};
    model.cwdContextIndex["/d|a"] = {{"xray", 1.0}};
    model.trigramProbabilities["git"] = {{"commit", 0.4}, {"config", 0.3}, {"checkout", 0.2}, {"status", 0.1}};
    // Back-off: "p q r" exists; "s t u" does not but "t u" does; only "y" exists of "v w y".
    model.trigramProbabilities["p q r"] = {{"full", 1.0}};
    model.trigramProbabilities["q r"] = {{"two", 1.0}};
    model.trigramProbabilities["t u"] = {{"two", 1.0}};
    model.trigramProbabilities["u"] = {{"one", 1.0}};
    model.trigramProbabilities["y"] = {{"one", 1.0}};
    model.trigramProbabilities["w y"] = {};
    model.trigramProbabilities["a b"] = {{"zulu", 1.0}};
    model.trigramProbabilities["b"] = {{"xenon", 1.0}};
    // Twelve candidates, with ties.
    TrainedModel::Distribution many;
    for (int i = 0; i < 12; ++i)
        many.emplace(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), (i < 4 ? 0.1 : 0.05) + (i == 11 ? 0.2 : 0.0));
    model.trigramProbabilities["many"] = many;
    return model;
}

struct Expected {
    QString suggestion;
    double probability;
    Confidence confidence;
};

struct PredictionCase {
    const char* name;
    QStringList tokens;
    QString cwd;
    std::vector<Expected> expected;
};

void PrintTo(const PredictionCase& c, std::ostream* out)
{
    *out << c.name;
}

class PredictionTest : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(PredictionTest, GivesTheBestLines)
{
    const PredictionCase& c = GetParam();
    const auto predictions = NGramModel::predictions(sampleModel(), c.tokens, c.cwd);
    ASSERT_EQ(predictions.size(), c.expected.size());
    const QStringList typedContext = c.tokens.mid(0, c.tokens.size() - 1);
    for (size_t i = 0; i < predictions.size(); ++i) {
        EXPECT_EQ(predictions[i].suggestion, c.expected[i].suggestion) << i;
        EXPECT_DOUBLE_EQ(predictions[i].probability, c.expected[i].probability) << i;
        EXPECT_EQ(predictions[i].confidence, c.expected[i].confidence) << i;
        EXPECT_EQ(predictions[i].context, c.tokens.size() == 1 ? QStringList{predictions[i].suggestion} : typedContext);
    }
}

constexpr auto High = Confidence::High;
constexpr auto Medium = Confidence::Medium;
constexpr auto Low = Confidence::Low;

INSTANTIATE_TEST_SUITE_P(
    Cases, PredictionTest,
    ::testing::Values(
        PredictionCase{"NoTokens", {}, {}, {}},
        PredictionCase{"CommandNames", {"g"}, {}, {{"git", 1.0, High}, {"grep", 0.5, Medium}, {"go", 0.1, Low}}},
        PredictionCase{"CommandNamesWithDirectory", {"g"}, "/repo", {{"git", 1.0, High}, {"gradle", 0.9, High}, {"grep", 0.5, Medium}, {"go", 0.1, Low}}},
        PredictionCase{"CommandPrefixIgnoresCase", {"G"}, {}, {{"git", 1.0, High}, {"grep", 0.5, Medium}, {"go", 0.1, Low}}},
        PredictionCase{"FourPerSourceInNameOrder", {"k"}, {}, {{"ka", 0.2, Low}, {"kb", 0.2, Low}, {"kc", 0.2, Low}, {"kd", 0.2, Low}}},
        PredictionCase{"NextWord",
                       {"git", ""},
                       {},
                       {{"git commit", 0.4, Medium}, {"git config", 0.3, Low}, {"git checkout", 0.2, Low}, {"git status", 0.1, Low}}},
        PredictionCase{"PartialWord", {"git", "co"}, {}, {{"git commit", 0.4, Medium}, {"git config", 0.3, Low}}},
        PredictionCase{"TypedCaseIsKept", {"GIT", "Co"}, {}, {{"GIT commit", 0.4, Medium}, {"GIT config", 0.3, Low}}},
        PredictionCase{"WholeContextFirst", {"p", "q", "r", ""}, {}, {{"p q r full", 1.0, High}}},
        PredictionCase{"ThenLastTwo", {"s", "t", "u", ""}, {}, {{"s t u two", 1.0, High}}},
        PredictionCase{"ThenLastOneWhenLastTwoIsEmpty", {"v", "w", "y", ""}, {}, {{"v w y one", 1.0, High}}},
        // "a b" has entries, none beginning with x: "b" is not tried, the directory is.
        PredictionCase{"NoShorterContextAfterAMiss", {"a", "b", "x"}, "/d", {{"a b xray", 0.8, High}}},
        PredictionCase{"NoDirectoryNoFallback", {"a", "b", "x"}, {}, {}},
        PredictionCase{"DirectoryFallback", {"make", ""}, "/proj", {{"make install", 0.4, Medium}, {"make test", 0.4, Medium}}},
        PredictionCase{"UnknownDirectory", {"make", ""}, "/elsewhere", {}},
        PredictionCase{"EightBestInTokenOrder",
                       {"many", ""},
                       {},
                       {{"many c11", 0.25, Low},
                        {"many c00", 0.1, Low},
                        {"many c01", 0.1, Low},
                        {"many c02", 0.1, Low},
                        {"many c03", 0.1, Low},
                        {"many c04", 0.05, Low},
                        {"many c05", 0.05, Low},
                        {"many c06", 0.05, Low}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Confidence, BandsAndRawValues)
{
    struct Case {
        double probability;
        Confidence band;
    };
    for (const Case& c : {Case{1.0, High}, Case{0.7, High}, Case{0.6999, Medium}, Case{0.4, Medium}, Case{0.3999, Low}, Case{0.0, Low}})
        EXPECT_EQ(confidenceFor(c.probability), c.band) << c.probability;
    EXPECT_EQ(confidenceFromRawValue(2), High);
    EXPECT_EQ(confidenceFromRawValue(3), std::nullopt);
    EXPECT_LT(Low, Medium);
}

TEST(NGramModel, UntrainedModelPredictsNothing)
{
    NGramModel model;
    for (const QStringList& tokens : {QStringList{"g"}, QStringList{"git", ""}, QStringList{}})
        EXPECT_TRUE(model.predict(tokens, QStringLiteral("/repo")).empty());
}

TEST(NGramModel, PredictionSeesTheTrainingQueuedBeforeIt)
{
    ManualClock clock;
    NGramModel model(&clock);
    model.loadModel(NGramModel::trainedModel({entry("git status")}, &clock));
    model.train({entry("git log", "/repo")});
    const auto predictions = model.predict({"git", ""}, {});
    ASSERT_EQ(predictions.size(), 2u);
    EXPECT_EQ(predictions[0].suggestion, QStringLiteral("git log"));
    EXPECT_NEAR(predictions[0].probability, 3.0 / 3.95, 1e-12);
    EXPECT_EQ(model.snapshot().cwdContextIndex.value("/repo|*"), (TrainedModel::Distribution{{"git", 1.0}}));
}

TEST(NGramModel, LearnsExecutedCommandsButNotHiddenOnes)
{
    ManualClock clock;
    NGramModel model(&clock);
    for (const QString& command : {QStringLiteral("   "), QStringLiteral(" export TOKEN=abc"), QStringLiteral("\x1b[2J"),
                                   QStringLiteral("cargo build --release")})
        model.trainExecutedCommand(command, QStringLiteral("/src/app"));
    const TrainedModel trained = model.snapshot();
    EXPECT_EQ(trained.commandFrequencies, (TrainedModel::CountTable{{"cargo", 3}}));
    EXPECT_EQ(trained.cwdContextIndex.value("/src/app|*"), (TrainedModel::Distribution{{"cargo", 1.0}}));
    EXPECT_EQ(trained.lastTrained, clock.now());
}

TEST(NGramModel, PredictionsShowTheLearnedSpelling)
{
    NGramModel model;
    model.train({entry("vim Makefile")});
    model.train({entry("Rscript analysis.R")});
    const auto files = model.predict({"VIM", "m"}, {});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].suggestion, QStringLiteral("VIM Makefile"));
    const auto commands = model.predict({"r"}, {});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].suggestion, QStringLiteral("Rscript"));
    EXPECT_EQ(commands[0].context, QStringList{"Rscript"});
}

TEST(NGramModel, NeverOffersTokensWithControlCharacters)
{
    TrainedModel trained = sampleModel();
    trained.commandFrequencies.insert(QStringLiteral("gx\x1b[2J"), 50);
    trained.trigramProbabilities["git"].emplace(QStringLiteral("c\u009b31m"), 0.9);
    NGramModel model;
    model.loadModel(trained);
    for (const auto& tokens : {QStringList{"g"}, QStringList{"git", "c"}}) {
        for (const NGramPrediction& prediction : model.predict(tokens, {})) {
            for (const QChar c : prediction.suggestion)
                EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) << prediction.suggestion.toStdString();
        }
    }
}

TEST(NGramModel, LoadReplacesTheTrainedData)
{
    NGramModel model;
    model.train({entry("ls -la")});
    model.loadModel(sampleModel());
    EXPECT_EQ(model.snapshot(), sampleModel());
    EXPECT_TRUE(model.predict({"ls", ""}, {}).empty());
}

} // namespace
